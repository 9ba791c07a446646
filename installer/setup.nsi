; The setup program of Tarsel Oduvan, in Vietnamese: an install for the
; player alone (the default, with no administrator rights) or for every
; user of the PC, with Start-menu and desktop shortcuts, an entry in
; Windows' list of installed apps, and an uninstaller that removes exactly
; what was installed. scripts/make-setup.sh builds it:
;
;   makensis -INPUTCHARSET UTF8 -DLAUNCHER=<Tarsel-PC.exe> -DICON=<.ico>
;            -DLAUNCHER_SHA256=<its SHA-256> -DSIDE_PICTURE=<164x314 .bmp>
;            -DPRODUCT_FACTS=<the build's generated/product.nsh>
;            -DSETUP_PLUGINS=<folder of TarselSetup.dll>
;            -DOUTFILE=<setup.exe> [-DSERVER_FILE=<server.txt>]
;            [-DSIGN=<command that signs the file named after it>] setup.nsi
;
; This script keeps the pages, the texts and the calls. Every decision is
; the engine's (installer/engine), and every change its plug-in's
; (installer/plugin), which writes each change into a journal before it
; makes it: a run either does all that was asked and ends with 0, or says
; why not, ends with its own exit status and leaves the machine as it was,
; and a run stopped at any instant is undone by the next.

Unicode true
Target amd64-unicode
; Windows asks for administrator rights only when the player chooses an
; install for every user: setup then starts itself again with them.
RequestExecutionLevel user
ManifestDPIAware true
; Not solid: a solid setup unpacks all it carries into a file in %TEMP%
; before it starts, and this one uses no folder that others may write to.
SetCompressor lzma
; Files get the time they are installed, not the build's: repeatable bytes.
SetDateSave off
; A file that cannot be written stops the run, which then puts things back.
AllowSkipFiles off

!include "${PRODUCT_FACTS}"
!define PRODUCT "Tarsel Oduvan"
!define EXE "Tarsel-PC.exe"

!ifdef SIGN
  ; Both the setup program and the uninstaller it carries are signed. The
  ; command goes through the shell, so both paths are quoted for it.
  !finalize '"${SIGN}" "%1"' = 0
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif
!ifdef SERVER_FILE
  !define CARRIES_SERVER_FILE 1
!else
  !define CARRIES_SERVER_FILE 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"

; Whom the game is installed for ("user" or "all"), and what the pages show:
; whether they ask whom for, and the folder; whether this run was started
; by another with a request for administrator rights (/Elevated), and so
; skips the welcome page and leaves the finish page to that run; whether
; such a run did the install (then this one only shows the finish page).
Var Scope
Var AskScope
Var AskFolder
Var Elevated
Var DoneElsewhere
Var PlayerFolder
Var EveryUsersFolder
Var ScopeUserButton
Var ScopeAllButton

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include nsDialogs.nsh
!addplugindir /amd64-unicode "${SETUP_PLUGINS}"
!include "include/session.nsh"
!include "include/texts.nsh"
!insertmacro WORK_FOLDER_FUNCTION ""
!insertmacro WORK_FOLDER_FUNCTION "un."
!insertmacro VERDICT_FUNCTION ""
!insertmacro VERDICT_FUNCTION "un."
!insertmacro TEXTS_FUNCTION ""
!insertmacro TEXTS_FUNCTION "un."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Chơi ${PRODUCT} ngay"
!define MUI_FINISHPAGE_RUN_FUNCTION startGame

!define MUI_PAGE_CUSTOMFUNCTION_PRE skipWelcome
!insertmacro MUI_PAGE_WELCOME
Page custom scopePage leaveScopePage
; An update goes where the game is installed: no folder to choose.
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipFolderPage
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE checkChosenFolder
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipWhenDoneElsewhere
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipFinishWhenElevated
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Vietnamese"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "FileDescription" "Cài đặt ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_VIETNAMESE} "LegalCopyright" "${PRODUCT}"

; The choices the components page shows; the work is done in the hidden
; section after them.
Section "${PRODUCT}" SectionGame
  SectionIn RO
SectionEnd

Section "Lối tắt trên màn hình nền" SectionDesktop
SectionEnd

; The plug-in makes the new files beside the old ones, under names of their
; own, and this program fills them with what it carries; then the plug-in
; checks them and puts them in place.
Section "-install"
  ${IfThen} $DoneElsewhere = 1 ${|} Return ${|}
  ${If} ${SectionIsSelected} ${SectionDesktop}
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  ${ENGINE} "beginInstall $0 ${CARRIES_SERVER_FILE}"
  Pop $0 ; the launcher's new file
  Pop $1 ; the uninstaller's
  Pop $2 ; server.txt's, or ""
  File "/oname=$0" "${LAUNCHER}"
  WriteUninstaller $1
!ifdef SERVER_FILE
  ${IfThen} $2 != "" ${|} File "/oname=$2" "${SERVER_FILE}" ${|}
!endif
  ${ENGINE} "finishInstall ${LAUNCHER_SHA256}"
SectionEnd

; NSIS stops the install section itself when it cannot write a file whole
; (a full disk): the plug-in puts back what the run changed.
Function .onInstFailed
  ${ENGINE} abortInstall
FunctionEnd

Function .onInit
  Call useOwnWorkFolder
  Call loadTexts
  StrCpy $DoneElsewhere 0
  ${ENGINE} initSetup
  Call followScope
FunctionEnd

; The pages' part of initSetup's and chooseScope's answers: "go" with whom
; the game is installed for and what the pages show, or "done" with the
; status of the run with administrator rights that did the install.
Function followScope
  ${If} $R9 == done
    Pop $0
    ${If} $0 <> 0
      SetErrorLevel $0
      Quit
    ${EndIf}
    StrCpy $DoneElsewhere 1
    Return
  ${EndIf}
  Pop $Scope
  Pop $AskScope
  Pop $AskFolder
  Pop $0 ; the desktop shortcut's box
  Pop $Elevated
  Pop $PlayerFolder
  Pop $EveryUsersFolder
  ${If} $0 = 1
    !insertmacro SelectSection ${SectionDesktop}
  ${Else}
    !insertmacro UnselectSection ${SectionDesktop}
  ${EndIf}
FunctionEnd

Function skipWelcome
  ${If} $Elevated = 1
  ${OrIf} $DoneElsewhere = 1
    Abort
  ${EndIf}
FunctionEnd

; Whom to install for, when setup finds no install to update, or finds one
; in each scope (another account's per-user install beside the all-users
; one).
Function scopePage
  ${If} $AskScope = 0
  ${OrIf} $DoneElsewhere = 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Cài đặt cho ai" "Chọn cài ${PRODUCT} riêng cho bạn, hay cho mọi người dùng máy tính này."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "Chỉ cho tôi"
  Pop $ScopeUserButton
  ${NSD_CreateLabel} 12u 14u -12u 26u "Cài vào $PlayerFolder, không cần quyền quản trị. Lối tắt chỉ có trong tài khoản của bạn."
  Pop $0
  ${NSD_CreateRadioButton} 0 48u 100% 12u "Cho mọi người dùng máy tính này (cần quyền quản trị)"
  Pop $ScopeAllButton
  ${NSD_CreateLabel} 12u 62u -12u 36u "Cài vào $EveryUsersFolder. Mọi tài khoản đều có lối tắt, và mỗi người chơi vẫn có dữ liệu trình duyệt riêng. Hợp với quán net và máy dùng chung."
  Pop $0
  ${If} $Scope == all
    ${NSD_Check} $ScopeAllButton
  ${Else}
    ${NSD_Check} $ScopeUserButton
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function leaveScopePage
  ${NSD_GetState} $ScopeAllButton $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $Scope all
  ${Else}
    StrCpy $Scope user
  ${EndIf}
  ${ENGINE} "chooseScope $Scope"
  ${If} $R9 == stay
    Pop $0
    MessageBox MB_OK|MB_ICONEXCLAMATION $0
    Abort
  ${EndIf}
  Call followScope
FunctionEnd

Function skipFolderPage
  ${If} $AskFolder = 0
  ${OrIf} $DoneElsewhere = 1
    Abort
  ${EndIf}
FunctionEnd

; The player stays on the folder page until the folder can be used.
Function checkChosenFolder
  ${ENGINE} checkFolder
  ${If} $R9 == stay
    Pop $0
    MessageBox MB_OK|MB_ICONEXCLAMATION $0
    Abort
  ${EndIf}
FunctionEnd

Function skipWhenDoneElsewhere
  ${IfThen} $DoneElsewhere = 1 ${|} Abort ${|}
FunctionEnd

; A run started for administrator rights leaves the finish page to the
; player's own run that started it, which opens the game as the player.
Function skipFinishWhenElevated
  ${IfThen} $Elevated = 1 ${|} Abort ${|}
FunctionEnd

Function startGame
  SetOutPath $INSTDIR
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

; ---------------------------------------------------------------------------
; The uninstaller

Section "un.${PRODUCT}" SectionUninstallGame
  SectionIn RO
  ${ENGINE} uninstall
SectionEnd

; The game's browser profile (sign-in, settings, cache) belongs to the
; player: it goes only when they tick this box, or a silent uninstall is
; given /RemoveGameData. It is always the profile of the account this run
; belongs to, and so of the player who asked, never of the administrator
; whose rights an all-users uninstall borrows.
Section /o "un.Xoá cả dữ liệu của game (đăng nhập, cài đặt, bộ nhớ đệm)" SectionUninstallProfile
  ${ENGINE} removeGameData
  Pop $0 ; what was left, if anything
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONINFORMATION $0 /SD IDOK
  ${EndIf}
SectionEnd

Function un.onInit
  Call un.useOwnWorkFolder
  Call un.loadTexts
  ${ENGINE} initUninstall
  Pop $0 ; the scope
  Pop $1 ; /RemoveGameData
  ${If} $0 == all
    ; Every player keeps their own data; only the account running this
    ; uninstaller may remove its own.
    SectionSetText ${SectionUninstallProfile} "Xoá dữ liệu của game trong tài khoản này (của người dùng khác được giữ nguyên)"
  ${EndIf}
  ${IfThen} $1 = 1 ${|} !insertmacro SelectSection ${SectionUninstallProfile} ${|}
FunctionEnd
