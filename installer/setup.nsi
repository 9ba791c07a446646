; The setup program of Tarsel Oduvan, in Vietnamese: an install for the
; player alone (the default, with no administrator rights) or for every
; user of the PC (include/scope.nsh), with Start-menu and desktop shortcuts,
; an entry in Windows' list of installed apps, and an uninstaller that
; removes exactly what was installed. scripts/release.sh builds it:
;
;   makensis -INPUTCHARSET UTF8 -DLAUNCHER=<Tarsel-PC.exe> -DICON=<.ico>
;            -DLAUNCHER_SHA256=<its SHA-256> -DSIDE_PICTURE=<164x314 .bmp>
;            -DPRODUCT_FACTS=<the build's generated/product.nsh>
;            -DSETUP_PLUGINS=<folder of TarselSetup.dll>
;            -DOUTFILE=<setup.exe> [-DSERVER_FILE=<server.txt>]
;            [-DSIGN=<command that signs the file named after it>] setup.nsi
;
; Each run either does all that was asked and ends with 0, or says why not
; and ends with its own exit status (include/report.nsh), leaving the
; machine as it was: nothing is changed until the game's files can be
; replaced, new files are written beside the old ones and take their names
; only once all are written (include/staging.nsh), and what was changed
; before a later step failed is undone, NSIS's own stop on a write error
; included (.onInstFailed). It replaces or removes only what it can show is
; its own: files its uninstall entry accounts for, and shortcuts that open
; its install's game.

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
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarselOduvan"
; HKEY_CURRENT_USER as the registry functions take it from 64-bit code.
!define HKCU_HANDLE -2147483647

!ifdef SIGN
  ; Both the setup program and the uninstaller it carries are signed. The
  ; command goes through the shell, so both paths are quoted for it.
  !finalize '"${SIGN}" "%1"' = 0
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"

; The registry root of the uninstall entry, for the calls the registry
; commands have no form for.
Var UninstallRoot
; Whom the game is installed for: "user" or "all"; what the command line
; asked for ("" when it did not say); the folder of each scope's entry, or
; "", and whether that install is dead (1: its game is gone).
Var Scope
Var ScopeAsked
Var FoundUser
Var FoundAll
Var DeadUser
Var DeadAll
; 1 when the other scope's dead entry goes once this run has succeeded.
Var RemoveOtherDead
; The per-user default folder, under the player's own %LOCALAPPDATA%.
Var UserFolder
; Whether the wizard asks whom to install for; whether this run was started
; by another with a request for administrator rights (/Elevated), and so
; skips the welcome page and never asks for them again.
Var ShowScopePage
Var Elevated
Var ScopeUserButton
Var ScopeAllButton
; The folder of the install this run updates or repairs, or "".
Var Installed
; The game of a dead install that this one replaces in another folder, or "".
Var ReplacedGame
; The folder /D= asked for, or "".
Var Requested
; The folders from the install folder up that did not exist before this
; run, and those that are setup's: made by this run or by the install it
; updates (the entry's CreatedFolders).
Var MissingBefore
Var OwnFolders
; Why the install folder could not be made, in words.
Var FolderError
; Why this run stops, in words, for failInstall.
Var FailReason
; The setup lock (include/session.nsh).
Var SetupLock
Var HoldsSetupLock
; Whether the entry was kept before this run changed it: "" (not yet),
; "none" (there was none) or "kept".
Var EntrySaved
Var EntryBackedUp
; Whether the server.txt in the folder is setup's after this run, and
; whether this run removes setup's own.
Var ServerFileIsSetups
Var RemoveServerFile

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!addplugindir /amd64-unicode "${SETUP_PLUGINS}"
!include "include/report.nsh"
!include "include/session.nsh"
!include "include/folders.nsh"
!include "include/files.nsh"
!include "include/staging.nsh"
!include "include/shortcuts.nsh"
!include "include/scope.nsh"
!include "include/security.nsh"
!include nsDialogs.nsh
!insertmacro WORK_FOLDER_FUNCTION ""
!insertmacro WORK_FOLDER_FUNCTION "un."
!insertmacro SETUP_LOCK_FUNCTIONS ""
!insertmacro SETUP_LOCK_FUNCTIONS "un."
!insertmacro FOLDER_PATH_FUNCTIONS ""
!insertmacro FOLDER_PATH_FUNCTIONS "un."
!insertmacro NEW_FILE_FUNCTION ""
!insertmacro REMOVE_MADE_FOLDERS_FUNCTION ""
!insertmacro REMOVE_MADE_FOLDERS_FUNCTION "un."
!insertmacro WRITE_REFUSAL_FUNCTION ""
!insertmacro WRITE_REFUSAL_FUNCTION "un."
!insertmacro FILE_FUNCTIONS ""
!insertmacro FILE_FUNCTIONS "un."
!insertmacro SHORTCUT_FUNCTIONS ""
!insertmacro SHORTCUT_FUNCTIONS "un."
!insertmacro SCOPE_FUNCTIONS ""
!insertmacro SCOPE_FUNCTIONS "un."

; The files this run replaces (include/staging.nsh).
!insertmacro REPLACED_FILE Exe
!insertmacro REPLACED_FILE Uninstaller
!insertmacro REPLACED_FILE Server
!insertmacro REPLACED_FILE StartMenu
!insertmacro REPLACED_FILE Desktop

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Chơi ${PRODUCT} ngay"
!define MUI_FINISHPAGE_RUN_FUNCTION startGame

!define MUI_PAGE_CUSTOMFUNCTION_PRE skipWelcomeWhenElevated
!insertmacro MUI_PAGE_WELCOME
Page custom scopePage leaveScopePage
; An update goes where the game is installed: no folder to choose.
!define MUI_PAGE_CUSTOMFUNCTION_PRE skipFolderPageOnUpdate
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE checkChosenFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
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

; Windows keeps the file of a running program from being written to.
!define GAME_RUNNING_TEXT "Tarsel Oduvan đang chạy nên tệp $INSTDIR\${EXE} đang bị khoá. Hãy đóng trình mở game (cả hộp thông báo của nó, nếu có) rồi bấm Thử lại (Retry)."

; The choices the components page shows; the work is done in the hidden
; section after them.
Section "${PRODUCT}" SectionGame
  SectionIn RO
SectionEnd

Section "Lối tắt trên màn hình nền" SectionDesktop
SectionEnd

; Each step sets the error flag, and $FailReason, when it fails; the run
; then puts back what it changed and ends.
!macro STEP function
  ClearErrors
  Call ${function}
  ${If} ${Errors}
    Call failInstall
  ${EndIf}
!macroend

Section "-install"
  SetOverwrite on
  Call refuseFilesNotOurs
  Call waitUntilGameCanBeReplaced
  Call countOwnFolders
  Call checkInstallFolder
  Call makeFolder
  StrCpy $FolderError ""
  !insertmacro STEP protectFolders
  !insertmacro STEP keepEntry
  !insertmacro STEP stageFiles
  !insertmacro STEP markInstalling
  !insertmacro STEP replaceFiles
  !insertmacro STEP writeShortcuts
  !insertmacro STEP writeUninstallEntry
  Call finishInstall
SectionEnd

Function .onInit
  Call useOwnWorkFolder
  Call readScopeOptions
  Call readRequestedFolder
  Call takeSetupLock
  SetShellVarContext current
  StrCpy $UserFolder "$LOCALAPPDATA\Programs\${PRODUCT}"
  Push all
  Call useScope
  Call readInstalledFolder
  StrCpy $FoundAll $Installed
  StrCpy $DeadAll $0
  Push user
  Call useScope
  Call readInstalledFolder
  StrCpy $FoundUser $Installed
  StrCpy $DeadUser $0
  Call chooseScope
  ${If} $ShowScopePage = 0
    Call otherScopeProblem
    Pop $0
    ${IfThen} $0 != "" ${|} ${FAIL} ${EXIT_OTHER_SCOPE} $0 ${|}
    Call checkRights
    Call settleScope
  ${EndIf}
FunctionEnd

; /AllUsers or /CurrentUser, before any /D=; /Elevated is how setup tells
; the copy of itself it starts with a request for administrator rights that
; the player has already chosen, and that it asked.
Function readScopeOptions
  StrCpy $ScopeAsked ""
  StrCpy $Elevated 0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/AllUsers" $0
  ${IfNot} ${Errors}
    StrCpy $ScopeAsked all
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $0
  ${IfNot} ${Errors}
    ${If} $ScopeAsked == all
      ${FAIL} ${EXIT_FOLDER_NOT_ACCEPTED} "Dòng lệnh có cả /AllUsers lẫn /CurrentUser; hãy chọn một."
    ${EndIf}
    StrCpy $ScopeAsked user
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/Elevated" $0
  ${IfNot} ${Errors}
    StrCpy $Elevated 1
  ${EndIf}
FunctionEnd

; The folder of the uninstall entry in the scope in use ($Installed, "" when
; there is none), and in $0 whether that install is dead: 1 when its game is
; gone (the folder deleted by hand, say), which a run then repairs or
; replaces.
Function readInstalledFolder
  ReadRegStr $Installed SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $0 0
  ${If} $Installed != ""
  ${AndIfNot} ${FileExists} "$Installed\${EXE}"
    StrCpy $0 1
  ${EndIf}
FunctionEnd

; What a run says when the scopes stand in its way.
!define BOTH_SCOPES_TEXT "${PRODUCT} đã được cài cả riêng cho bạn (trong $FoundUser) lẫn cho mọi người dùng (trong $FoundAll). Hãy ghi rõ /CurrentUser hoặc /AllUsers."
!define ALL_USERS_HAVE_IT_TEXT "${PRODUCT} đã được cài cho mọi người dùng máy tính này, trong $FoundAll; bạn chơi được ngay bằng lối tắt của nó. Muốn cài riêng cho bạn, hãy nhờ quản trị viên gỡ bản đó trước."
!define PLAYER_HAS_IT_TEXT "${PRODUCT} đã được cài riêng cho bạn, trong $FoundUser. Muốn cài cho mọi người dùng, hãy gỡ bản đó trước."
!define DEAD_ALL_USERS_TEXT "Máy tính này còn ghi một bản ${PRODUCT} cho mọi người dùng trong $FoundAll, nhưng các tệp của nó đã mất. Hãy nhờ quản trị viên chạy trình cài đặt với /AllUsers để sửa bản đó, hoặc gỡ nó trong Cài đặt > Ứng dụng."
!define NEEDS_RIGHTS_TEXT "Cài hay cập nhật ${PRODUCT} cho mọi người dùng máy tính này cần quyền quản trị. Hãy chạy trình cài đặt bằng quyền quản trị (Run as administrator)."

; An update keeps the scope it finds, and so does the repair of a dead
; install; a new install is for the player alone unless the command line
; or the player says otherwise.
Function chooseScope
  StrCpy $ShowScopePage 0
  ${If} $ScopeAsked != ""
    StrCpy $Scope $ScopeAsked
  ${ElseIf} $FoundUser != ""
  ${AndIf} $DeadUser = 0
  ${AndIf} $FoundAll != ""
  ${AndIf} $DeadAll = 0
    ; Another account's per-user install may stand beside the all-users
    ; one: the wizard asks, a silent run must say.
    ${IfNot} ${Silent}
      StrCpy $Scope user
      StrCpy $ShowScopePage 1
    ${Else}
      ${FAIL} ${EXIT_OTHER_SCOPE} "${BOTH_SCOPES_TEXT}"
    ${EndIf}
  ${ElseIf} $FoundAll != ""
  ${AndIf} $DeadAll = 0
    StrCpy $Scope all
  ${ElseIf} $FoundUser != ""
    StrCpy $Scope user
  ${ElseIf} $FoundAll != ""
    StrCpy $Scope all
  ${Else}
    StrCpy $Scope user
    ${IfNotThen} ${Silent} ${|} StrCpy $ShowScopePage 1 ${|}
  ${EndIf}
FunctionEnd

; Why the other scope's install stands in the way of this one, or "" when
; it does not: one install, one entry. A new install is refused while the
; other scope has a live install. The other scope's dead entry, and its
; shortcuts, go once this run has succeeded, when this account may remove
; them; otherwise the run is refused.
Function otherScopeProblem
  Push $0
  StrCpy $0 ""
  StrCpy $RemoveOtherDead 0
  ${If} $Scope == user
    ${If} $FoundAll != ""
      ${If} $DeadAll = 0
        ${If} $FoundUser == ""
        ${OrIf} $DeadUser = 1
          StrCpy $0 "${ALL_USERS_HAVE_IT_TEXT}"
        ${EndIf}
      ${Else}
        Call hasAdministratorRights
        Pop $0
        ${If} $0 = 1
          StrCpy $0 ""
          StrCpy $RemoveOtherDead 1
        ${Else}
          StrCpy $0 "${DEAD_ALL_USERS_TEXT}"
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${ElseIf} $FoundUser != ""
    ${If} $DeadUser = 0
      ${If} $FoundAll == ""
      ${OrIf} $DeadAll = 1
        StrCpy $0 "${PLAYER_HAS_IT_TEXT}"
      ${EndIf}
    ${Else}
      StrCpy $RemoveOtherDead 1
    ${EndIf}
  ${EndIf}
  Exch $0
FunctionEnd

; An install for every user needs administrator rights. A silent run
; without them ends; the wizard asks Windows for them by starting setup
; again, and a run started so never asks again.
Function checkRights
  ${If} $Scope == all
    Call hasAdministratorRights
    Pop $0
    ${If} $0 = 0
      ${If} $Elevated = 0
      ${AndIfNot} ${Silent}
        Call relaunchElevated
      ${EndIf}
      ${FAIL} ${EXIT_NEEDS_RIGHTS} "${NEEDS_RIGHTS_TEXT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Starts setup again with administrator rights, which takes over the lock
; and the rest of the install, and ends this run with its status once the
; player's own dead per-user entry, if any, is gone: that entry is this
; account's, not the administrator's the new run acts as. Returns only when
; the player declined Windows' prompt; then this run holds the lock again.
Function relaunchElevated
  Push $0
  Call releaseSetupLock
  Push $EXEPATH
  ${If} $Requested != ""
    Push "/AllUsers /Elevated /D=$Requested"
  ${Else}
    Push "/AllUsers /Elevated"
  ${EndIf}
  Call runElevated
  Pop $0
  ${If} $0 != ""
    ${If} $0 = 0
    ${AndIf} $RemoveOtherDead = 1
      Push user
      Call removeDeadEntry
    ${EndIf}
    SetErrorLevel $0
    Quit
  ${EndIf}
  Call takeSetupLock
  Pop $0
FunctionEnd

; Once the scope is known: the install it updates or repairs, or the folder
; a new one goes to.
Function settleScope
  Push $Scope
  Call useScope
  StrCpy $ReplacedGame ""
  ${If} $Scope == all
    StrCpy $Installed $FoundAll
    StrCpy $0 $DeadAll
  ${Else}
    StrCpy $Installed $FoundUser
    StrCpy $0 $DeadUser
  ${EndIf}
  ${If} $Installed != ""
  ${AndIf} $Requested != ""
    Push $Requested
    Push $Installed
    Call sameFolder
    Pop $1
    ${If} $1 = 0
      ${If} $0 = 0
        ${FAIL} ${EXIT_INSTALLED_ELSEWHERE} "${PRODUCT} đã được cài trong thư mục $Installed; bản cập nhật được cài vào đó. Muốn cài vào $Requested, hãy gỡ bản đang có trước."
      ${EndIf}
      ; A dead install's game is gone: a new one in the folder asked for
      ; takes its entry, and its shortcuts.
      StrCpy $ReplacedGame "$Installed\${EXE}"
      StrCpy $Installed ""
    ${EndIf}
  ${EndIf}
  ${If} $Installed != ""
    StrCpy $INSTDIR $Installed
    ; An update keeps the player's choice about the desktop shortcut.
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
    ${If} $0 <> 1
      !insertmacro UnselectSection ${SectionDesktop}
    ${EndIf}
  ${Else}
    ; The folder exactly as asked for: NSIS drops characters it cannot take
    ; from what is put into $$INSTDIR. The wizard checks the folder when the
    ; player leaves its page.
    ${If} $Requested != ""
      ${IfThen} ${Silent} ${|} Call checkRequestedFolder ${|}
      StrCpy $INSTDIR $Requested
    ${Else}
      ${If} $Scope == all
        StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
      ${Else}
        StrCpy $INSTDIR $UserFolder
      ${EndIf}
      ${If} ${Silent}
        StrCpy $Requested $INSTDIR
        Call checkRequestedFolder
        StrCpy $Requested ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function skipWelcomeWhenElevated
  ${IfThen} $Elevated = 1 ${|} Abort ${|}
FunctionEnd

; Whom to install for, when setup finds no install to update, or finds one
; in each scope (another account's per-user install beside the all-users
; one).
Function scopePage
  ${IfThen} $ShowScopePage = 0 ${|} Abort ${|}
  !insertmacro MUI_HEADER_TEXT "Cài đặt cho ai" "Chọn cài ${PRODUCT} riêng cho bạn, hay cho mọi người dùng máy tính này."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 0 100% 12u "Chỉ cho tôi"
  Pop $ScopeUserButton
  ${NSD_CreateLabel} 12u 14u -12u 26u "Cài vào $UserFolder, không cần quyền quản trị. Lối tắt chỉ có trong tài khoản của bạn."
  Pop $0
  ${NSD_CreateRadioButton} 0 48u 100% 12u "Cho mọi người dùng máy tính này (cần quyền quản trị)"
  Pop $ScopeAllButton
  ${NSD_CreateLabel} 12u 62u -12u 36u "Cài vào $PROGRAMFILES64\${PRODUCT}. Mọi tài khoản đều có lối tắt, và mỗi người chơi vẫn có dữ liệu trình duyệt riêng. Hợp với quán net và máy dùng chung."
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
  Call otherScopeProblem
  Pop $0
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION $0
    Abort
  ${EndIf}
  ${If} $Scope == all
    Call hasAdministratorRights
    Pop $0
    ${If} $0 = 0
      Call relaunchElevated
      MessageBox MB_OK|MB_ICONEXCLAMATION "${NEEDS_RIGHTS_TEXT}"
      Abort
    ${EndIf}
  ${EndIf}
  Call settleScope
FunctionEnd

; The folder that /D= asks for, read from the command line as Windows gave
; it: NSIS itself silently falls back to the default folder for one it does
; not take, and cuts the command line at ${NSIS_MAX_STRLEN} characters.
Function readRequestedFolder
  StrCpy $Requested ""
  System::Call 'kernel32::GetCommandLineW() p .r0'
  System::Call 'kernel32::lstrlenW(p r0) i .r1'
  ${If} $1 >= ${NSIS_MAX_STRLEN}
    ${FAIL} ${EXIT_FOLDER_NOT_ACCEPTED} "Dòng lệnh dài $1 ký tự; trình cài đặt chỉ đọc được dòng lệnh ngắn hơn ${NSIS_MAX_STRLEN} ký tự, nên không biết chắc thư mục cài đặt."
  ${EndIf}
  System::Call 'kernel32::GetCommandLineW() w .r0'
  ; After the program's own name, which may be quoted.
  StrCpy $2 $0 1
  ${If} $2 == '"'
    StrCpy $3 '"'
    StrCpy $1 1
  ${Else}
    StrCpy $3 " "
    StrCpy $1 0
  ${EndIf}
  ${Do}
    StrCpy $2 $0 1 $1
    ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    IntOp $1 $1 + 1
    ${IfThen} $2 == $3 ${|} ${ExitDo} ${|}
  ${Loop}
  ${Do}
    StrCpy $2 $0 3 $1
    ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    ; NSIS reads the folder only from "/D=" in capitals, after a space, up
    ; to the end of the line.
    ${If} $2 == "/D="
      IntOp $4 $1 - 1
      StrCpy $4 $0 1 $4
      ${IfNotThen} $2 S== "/D=" ${|} StrCpy $4 "lower case" ${|}
      ${If} $4 != " "
        ${FAIL} ${EXIT_FOLDER_NOT_ACCEPTED} "Không dùng được /D= như trong dòng lệnh này: hãy viết /D= bằng chữ hoa, ở cuối dòng lệnh, sau một khoảng trắng và không có dấu ngoặc kép, ví dụ /D=D:\Games\${PRODUCT}."
      ${EndIf}
      IntOp $1 $1 + 3
      StrCpy $Requested $0 "" $1
      ${If} $Requested == ""
        ${FAIL} ${EXIT_FOLDER_NOT_ACCEPTED} "/D= không ghi thư mục nào. Hãy viết thư mục ngay sau /D=, ví dụ /D=D:\Games\${PRODUCT}."
      ${EndIf}
      Push $Requested
      Call withoutEndSeparator
      Pop $Requested
      ${ExitDo}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

; Ends the run when $Requested cannot be the install folder exactly as
; written.
Function checkRequestedFolder
  Push $Requested
  Call folderProblem
  Pop $0
  ${If} $0 != ""
    ${FAIL} ${EXIT_FOLDER_NOT_ACCEPTED} "Không cài được vào thư mục $\"$Requested$\": $0."
  ${EndIf}
FunctionEnd

Function skipFolderPageOnUpdate
  ${IfThen} $Installed != "" ${|} Abort ${|}
FunctionEnd

; The player stays on the folder page until the folder can be used.
Function checkChosenFolder
  Push $INSTDIR
  Call withoutEndSeparator
  Pop $INSTDIR
  Push $INSTDIR
  Call folderProblem
  Pop $0
  ${If} $0 == ""
    Call filesNotOurs
    Pop $0
  ${EndIf}
  ${If} $0 == ""
    Call countOwnFolders
    Call installFolderProblem
    Pop $0
  ${EndIf}
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "Không cài được vào thư mục $\"$INSTDIR$\": $0. Hãy chọn thư mục khác."
    Abort
  ${EndIf}
FunctionEnd

; Why a new install may not go into $INSTDIR because of what is there, or
; "": a Tarsel-PC.exe or Uninstall.exe that no entry of this setup accounts
; for is another program's, or a copy the player keeps, and is not replaced.
; An Uninstall.exe of this game alone is what an uninstall left when its
; last step could not delete it (another program held it open): setup's
; own, and replaced.
Function filesNotOurs
  Push $0
  StrCpy $0 ""
  ${If} $Installed == ""
    ${If} ${FileExists} "$INSTDIR\${EXE}"
      StrCpy $0 "thư mục đó đã có tệp ${EXE} không thuộc bản ${PRODUCT} nào đã cài bằng trình cài đặt này"
    ${ElseIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
      Push "$INSTDIR\${UNINSTALLER}"
      Call productOf
      Pop $0
      ${If} $0 == "${PRODUCT}"
        StrCpy $0 ""
      ${Else}
        StrCpy $0 "thư mục đó đã có tệp ${UNINSTALLER} của một chương trình khác"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Exch $0
FunctionEnd

Function refuseFilesNotOurs
  Call filesNotOurs
  Pop $0
  ${If} $0 != ""
    ${FAIL} ${EXIT_NOT_OURS} "Không cài được vào thư mục $INSTDIR: $0, nên trình cài đặt không ghi đè nó. Hãy chọn thư mục khác."
  ${EndIf}
FunctionEnd

; Windows cannot replace the file of a running program. Before anything is
; changed, the player is asked to close the game; a silent run ends. A file
; that cannot be written for another reason is named as such.
Function waitUntilGameCanBeReplaced
retry:
  Push "$INSTDIR\${EXE}"
  Call writeRefusal
  Pop $0
  ${If} $0 = ${ERROR_SHARING_VIOLATION}
  ${OrIf} $0 = ${ERROR_LOCK_VIOLATION}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
    ${STOP} ${EXIT_GAME_RUNNING} "${GAME_RUNNING_TEXT}"
  ${ElseIf} $0 <> 0
    Push $0
    Push "$INSTDIR\${EXE}"
    Call cannotWriteText
    Pop $0
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "$0 Trình cài đặt chưa thay đổi gì."
  ${EndIf}
FunctionEnd

; Why the file on the stack cannot be changed, in words, with Windows' error
; code below it on the stack.
!macro CANNOT_WRITE_TEXT_FUNCTION un
Function ${un}cannotWriteText
  Exch $0 ; the file
  Exch
  Exch $1 ; the error
  Push $2
  System::Call 'kernel32::GetFileAttributesW(w r0) i .r2'
  IntOp $2 $2 & ${FILE_ATTRIBUTE_READONLY}
  ${If} $1 = ${ERROR_ACCESS_DENIED}
  ${AndIf} $2 <> 0
    StrCpy $0 "Tệp $0 được đặt chỉ đọc (read-only), nên không thay được."
  ${ElseIf} $1 = ${ERROR_ACCESS_DENIED}
    StrCpy $0 "Tài khoản này không có quyền thay tệp $0."
  ${Else}
    StrCpy $0 "Không thay được tệp $0 (lỗi Windows $1)."
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro CANNOT_WRITE_TEXT_FUNCTION ""
!insertmacro CANNOT_WRITE_TEXT_FUNCTION "un."

; How many folders from the install folder up are setup's ($OwnFolders):
; those this run will make, or, on an update, the ones the install made
; if that is more. An entry from before setup counted them (no
; CreatedFolders) is from the first release, which made the install folder
; itself, as its uninstaller removed it.
Function countOwnFolders
  Call missingFolders
  Pop $MissingBefore
  StrCpy $OwnFolders $MissingBefore
  ${If} $Installed != ""
    ClearErrors
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "CreatedFolders"
    ${IfThen} ${Errors} ${|} StrCpy $0 1 ${|}
    ${IfThen} $0 > $OwnFolders ${|} StrCpy $OwnFolders $0 ${|}
  ${EndIf}
FunctionEnd

Function checkInstallFolder
  Call installFolderProblem
  Pop $0
  ${If} $0 != ""
  ${AndIf} $Scope == all
    ${FAIL} ${EXIT_FOLDER_NOT_SAFE} "Không cài ${PRODUCT} cho mọi người dùng vào $INSTDIR được: $0. Khi đó người dùng khác có thể thay Tarsel-PC.exe mà mọi người chơi mở. Hãy để trình cài đặt tự tạo thư mục, ví dụ $PROGRAMFILES64\${PRODUCT} hay D:\${PRODUCT} ngay trong gốc ổ đĩa."
  ${ElseIf} $0 != ""
    ${FAIL} ${EXIT_FOLDER_NOT_SAFE} "Không cài ${PRODUCT} vào $INSTDIR được: $0. Khi đó tài khoản đó có thể thay Tarsel-PC.exe mà bạn mở. Hãy để trình cài đặt tự tạo thư mục, ví dụ $UserFolder."
  ${EndIf}
FunctionEnd

Function makeFolder
  Call makeInstallFolder
  Pop $0
  ${If} $0 = -1
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "Không cài được vào thư mục $INSTDIR: $FolderError. Hãy chọn thư mục khác."
  ${EndIf}
  ; The entry names the folder as Windows spells it, so that the uninstaller
  ; knows it again.
  Push $INSTDIR
  Call folderOnDisk
  Pop $INSTDIR
FunctionEnd

Function protectFolders
  Call protectOwnFolders
  ${If} ${Errors}
    StrCpy $FailReason $FolderError
    SetErrors
  ${EndIf}
FunctionEnd

; Until the entry is kept, a failed run leaves it alone.
Function keepEntry
  Call backUpEntry
  ${If} ${Errors}
    StrCpy $FailReason "không giữ lại được mục gỡ cài đặt hiện có để phòng khi phải trả lại"
    SetErrors
    Return
  ${EndIf}
  StrCpy $EntrySaved none
  ${IfThen} $EntryBackedUp = 1 ${|} StrCpy $EntrySaved kept ${|}
FunctionEnd

; Writes the new files beside the old ones, under temporary names, and
; checks them. NSIS itself stops the run when a file cannot be written
; whole (a full disk): .onInstFailed then puts things back. A failed test of
; the error flag clears it, so each failure sets it again as it returns.
Function stageFiles
  StrCpy $FailReason "không tạo được tệp mới trong thư mục $INSTDIR"
  !insertmacro STAGE Exe "$INSTDIR\${EXE}"
  ${IfThen} ${Errors} ${|} Goto failed ${|}
  File "/oname=$ExeStaged" "${LAUNCHER}"
  ; The game as written is the one this setup carries, which the entry's
  ; LauncherSHA256 vouches for.
  TarselSetup::fileSha256 $ExeStaged
  Pop $0
  ${If} $0 != "${LAUNCHER_SHA256}"
    StrCpy $FailReason "tệp ${EXE} ghi ra không giống tệp trong trình cài đặt"
    Goto failed
  ${EndIf}
  !insertmacro STAGE Uninstaller "$INSTDIR\${UNINSTALLER}"
  ${IfThen} ${Errors} ${|} Goto failed ${|}
  WriteUninstaller $UninstallerStaged
  ${If} ${Errors}
    StrCpy $FailReason "không ghi được ${UNINSTALLER}"
    Goto failed
  ${EndIf}
  Call stageServerFile
  ${IfThen} ${Errors} ${|} Goto failed ${|}
  Return
failed:
  SetErrors
FunctionEnd

; server.txt is the publisher's address, which a player (or an internet
; café) may change to play elsewhere. Setup replaces, or removes when this
; release has none, only a server.txt byte for byte as setup last wrote it
; in this install: an address the player chose stays, and so does a
; server.txt that setup did not write.
Function stageServerFile
  StrCpy $0 0
  ${If} $Installed != ""
    Call serverFileIsSetups
    Pop $0
  ${EndIf}
  ; Reading an entry's value that is not there sets the error flag too.
  ClearErrors
  StrCpy $ServerFileIsSetups 0
  StrCpy $RemoveServerFile 0
  ${If} $0 = 1
  ${OrIfNot} ${FileExists} "$INSTDIR\server.txt"
!ifdef SERVER_FILE
    !insertmacro STAGE Server "$INSTDIR\server.txt"
    ${If} ${Errors}
      SetErrors
      Return
    ${EndIf}
    File "/oname=$ServerStaged" "${SERVER_FILE}"
    StrCpy $ServerFileIsSetups 1
!else
    ${IfThen} $0 = 1 ${|} StrCpy $RemoveServerFile 1 ${|}
!endif
  ${EndIf}
FunctionEnd

; Before a new install's files take their names, the entry names the
; folder (but, with no DisplayName, is not in the list of apps yet): should
; the run be stopped from outside past this point, the next run finds an
; install of its own there to repair, rather than files no entry accounts
; for.
Function markInstalling
  ${If} $Installed == ""
    ClearErrors
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedFolders" $OwnFolders
    ${If} $ServerStaged != ""
    ${AndIfNot} ${Errors}
      Push $ServerStaged
      Call recordServerFile
    ${EndIf}
    ${If} ${Errors}
      StrCpy $FailReason "không ghi được mục gỡ cài đặt"
      SetErrors
    ${EndIf}
  ${EndIf}
FunctionEnd

Function replaceFiles
  !insertmacro REPLACE Exe "$INSTDIR\${EXE}"
  ${IfThen} ${Errors} ${|} Goto failed ${|}
  !insertmacro REPLACE Uninstaller "$INSTDIR\${UNINSTALLER}"
  ${IfThen} ${Errors} ${|} Goto failed ${|}
  ${If} $ServerStaged != ""
  ${OrIf} $RemoveServerFile = 1
    !insertmacro REPLACE Server "$INSTDIR\server.txt"
    ${IfThen} ${Errors} ${|} Goto failed ${|}
  ${EndIf}
  Return
failed:
  StrCpy $FailReason "không thay được các tệp của game trong thư mục $INSTDIR"
  SetErrors
FunctionEnd

; A shortcut is made where there is none, and where one opens the game of
; the dead install this one replaces; one that opens this install's game
; is kept as the player has it, and one that opens anything else is the
; player's, and is left alone.
!macro WRITE_SHORTCUT name path
  Push "${path}"
  Call shortcutState
  Pop $0
  ${If} $0 == missing
  ${OrIf} $0 == stale
    StrCpy $FailReason "không tạo được lối tắt ${path}"
    !insertmacro STAGE ${name} "${path}"
    ${IfThen} ${Errors} ${|} Goto failed ${|}
    CreateShortcut $${name}Staged "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    ${IfThen} ${Errors} ${|} Goto failed ${|}
    !insertmacro REPLACE ${name} "${path}"
    ${IfThen} ${Errors} ${|} Goto failed ${|}
  ${EndIf}
!macroend

Function writeShortcuts
  ; The install folder is each shortcut's working folder.
  SetOutPath "$INSTDIR"
  ClearErrors
  !insertmacro WRITE_SHORTCUT StartMenu "$SMPROGRAMS\${PRODUCT}.lnk"
  ${If} ${SectionIsSelected} ${SectionDesktop}
    !insertmacro WRITE_SHORTCUT Desktop "$DESKTOP\${PRODUCT}.lnk"
  ${EndIf}
  Return
failed:
  SetErrors
FunctionEnd

Function writeUninstallEntry
  ; What setup installed, in KiB: not whatever else is in the folder.
  Push "$INSTDIR\${EXE}"
  Call fileSize
  Pop $1
  Push "$INSTDIR\${UNINSTALLER}"
  Call fileSize
  Pop $2
  IntOp $1 $1 + $2
  ${If} $ServerFileIsSetups = 1
    Push "$INSTDIR\server.txt"
    Call fileSize
    Pop $2
    IntOp $1 $1 + $2
  ${EndIf}
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  ClearErrors
  ; An entry a dead install left in another folder is replaced whole.
  ${IfThen} $ReplacedGame != "" ${|} DeleteRegKey SHCTX "${UNINSTALL_KEY}" ${|}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; Run in place (_?=), the uninstaller ends once all but its own file and
  ; the folders setup made are gone, with an exit status that says how it
  ; went; a copy of it removes those a moment later, while holding the
  ; setup lock, so that no other run of setup sees them half gone.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  ; Which build this is, to tell seats apart: the SHA-256 of the release's
  ; Tarsel-PC.exe, as its SHA256SUMS lists it.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "LauncherSHA256" "${LAUNCHER_SHA256}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedFolders" $OwnFolders
  ${If} ${SectionIsSelected} ${SectionDesktop}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 1
  ${Else}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 0
  ${EndIf}
  ${If} ${Errors}
    StrCpy $FailReason "không ghi được mục gỡ cài đặt"
    SetErrors
    Return
  ${EndIf}
  ${If} $ServerFileIsSetups = 1
    Push "$INSTDIR\server.txt"
    Call recordServerFile
    ${If} ${Errors}
      StrCpy $FailReason "không ghi được mục gỡ cài đặt"
      SetErrors
      Return
    ${EndIf}
  ${Else}
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "ServerFileWritten"
  ${EndIf}
  ; Written by setup before it kept the bytes it wrote.
  DeleteRegValue SHCTX "${UNINSTALL_KEY}" "ServerFileTime"
  ; Neither value need exist, and its absence is no failure.
  ClearErrors
FunctionEnd

; The run has succeeded: what went aside goes, and so does the other
; scope's dead entry. Last, as it is the one change not undone: a desktop
; shortcut the player no longer wants goes, when it opens this install's
; game.
Function finishInstall
  !insertmacro FORGET_OLD Exe
  !insertmacro FORGET_OLD Uninstaller
  !insertmacro FORGET_OLD Server
  !insertmacro FORGET_OLD StartMenu
  !insertmacro FORGET_OLD Desktop
  Call forgetEntryBackup
  ${If} $RemoveOtherDead = 1
    ${If} $Scope == all
      Push user
    ${Else}
      Push all
    ${EndIf}
    Call removeDeadEntry
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SectionDesktop}
    Push "$DESKTOP\${PRODUCT}.lnk"
    Call deleteShortcutToGame
  ${EndIf}
FunctionEnd

; Removes the entry of the scope on the stack, whose game is gone, with the
; shortcuts of that scope that open it; then goes back to the scope of this
; run.
Function removeDeadEntry
  Exch $0
  Push $1
  StrCpy $1 $Scope
  Push $0
  Call useScope
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "$0\${EXE}"
    Push "$SMPROGRAMS\${PRODUCT}.lnk"
    Push "$0\${EXE}"
    Call deleteShortcutTo
    Push "$DESKTOP\${PRODUCT}.lnk"
    Push "$0\${EXE}"
    Call deleteShortcutTo
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
  Push $1
  Call useScope
  Pop $1
  Pop $0
FunctionEnd

; Puts back what this run changed, newest first.
Function rollBack
  !insertmacro UNDO_REPLACE Desktop "$DESKTOP\${PRODUCT}.lnk"
  !insertmacro UNDO_REPLACE StartMenu "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro UNDO_REPLACE Server "$INSTDIR\server.txt"
  !insertmacro UNDO_REPLACE Uninstaller "$INSTDIR\${UNINSTALLER}"
  !insertmacro UNDO_REPLACE Exe "$INSTDIR\${EXE}"
  ${If} $EntrySaved != ""
    Call restoreEntry
    StrCpy $EntrySaved ""
  ${EndIf}
  ; The folders this run made, each while it is empty.
  Push $INSTDIR
  Push $MissingBefore
  Call removeMadeFolders
FunctionEnd

Function failInstall
  Call rollBack
  ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "Không cài được ${PRODUCT} vào thư mục $INSTDIR: $FailReason, nên trình cài đặt đã trả lại mọi thứ như cũ. Hãy kiểm tra chỗ trống trên ổ đĩa và quyền ghi vào thư mục đó."
FunctionEnd

; However a run that did not fail ends, other runs of setup may go on.
Function .onInstSuccess
  Call releaseSetupLock
FunctionEnd

Function .onGUIEnd
  Call releaseSetupLock
FunctionEnd

; NSIS stops the install section itself when it cannot write a file whole.
Function .onInstFailed
  StrCpy $FailReason "việc ghi tệp bị lỗi giữa chừng (ổ đĩa đầy, hay ổ mạng bị ngắt)"
  Call failInstall
FunctionEnd

; Through Explorer, so that the game runs as the player in their own
; session even when this setup was started with administrator rights.
Function startGame
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

; ---------------------------------------------------------------------------
; The uninstaller

; 1 when this run is the player's, in the wizard, for an all-users install
; without administrator rights: the installed uninstaller then does the
; machine's part with them, and this run only removes the player's own data.
Var ByElevatedUninstaller
; The folders setup made, as the entry counts them (CreatedFolders).
Var MadeFolders

Section "un.${PRODUCT}" SectionUninstallGame
  SectionIn RO
  ${If} $ByElevatedUninstaller = 1
    Call un.uninstallWithRights
    Return
  ${EndIf}
  ; The game's exe goes first: while the game runs, nothing else is touched.
  Call un.removeGame
  Push "$SMPROGRAMS\${PRODUCT}.lnk"
  Call un.deleteShortcutToGame
  Push "$DESKTOP\${PRODUCT}.lnk"
  Call un.deleteShortcutToGame
  Call un.serverFileIsSetups
  Pop $0
  ${IfThen} $0 = 1 ${|} Delete "$INSTDIR\server.txt" ${|}
  ReadRegDWORD $MadeFolders SHCTX "${UNINSTALL_KEY}" "CreatedFolders"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  Push $EXEDIR
  Push $INSTDIR
  Call un.sameFolder
  Pop $0
  ${If} $0 = 1
    Call un.handOverLastStep
  ${Else}
    Call un.deleteUninstaller
    Push $INSTDIR
    Push $MadeFolders
    Call un.removeMadeFolders
  ${EndIf}
SectionEnd

; The game's browser profile (sign-in, settings, cache) belongs to the
; player: it goes only when they tick this box, or a silent uninstall is
; given /RemoveGameData. It is always the profile of the account this run
; belongs to, and so of the player who asked, never of the administrator
; whose rights an all-users uninstall borrows.
Section /o "un.Xoá cả dữ liệu của game (đăng nhập, cài đặt, bộ nhớ đệm)" SectionUninstallProfile
  ReadEnvStr $0 LOCALAPPDATA
  ${If} $0 != ""
    RMDir /r "$0\${PROFILE_FOLDER}"
    RMDir "$0\${PROFILE_PARENT}"
  ${EndIf}
SectionEnd

!define NOT_THIS_INSTALL_TEXT "Trình gỡ cài đặt này thuộc thư mục $INSTDIR"
!define UN_NEEDS_RIGHTS_TEXT "Gỡ bản ${PRODUCT} đã cài cho mọi người dùng cần quyền quản trị. Hãy chạy trình gỡ cài đặt bằng quyền quản trị (Run as administrator)."

Function un.onInit
  Call un.useOwnWorkFolder
  Push $INSTDIR
  Call un.folderOnDisk
  Pop $INSTDIR
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/RemoveSelf=" $0
  ${IfNot} ${Errors}
    Push $0
    Call un.removeSelf
  ${EndIf}
  StrCpy $Elevated 0
  ClearErrors
  ${GetOptions} $2 "/Elevated" $0
  ${IfNot} ${Errors}
    StrCpy $Elevated 1
  ${EndIf}
  Call un.takeSetupLock
  ; The scope whose entry names this folder; the other scope's install,
  ; entry and shortcuts are never touched.
  Push all
  Call un.useScope
  Call un.entryNamesThisFolder
  Pop $1
  ${If} $1 = 0
    Push user
    Call un.useScope
    Call un.entryNamesThisFolder
    Pop $1
  ${EndIf}
  ${If} $1 = 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $0 == ""
      ${FAIL} ${EXIT_NOT_THIS_INSTALL} "${NOT_THIS_INSTALL_TEXT}, nhưng máy không có bản ${PRODUCT} nào được cài, nên không gỡ gì cả."
    ${EndIf}
    ${FAIL} ${EXIT_NOT_THIS_INSTALL} "${NOT_THIS_INSTALL_TEXT}, không phải bản ${PRODUCT} đã cài trong $0, nên không gỡ gì cả. Hãy gỡ game trong Cài đặt > Ứng dụng."
  ${EndIf}
  ; A run started with a request for administrator rights is the installed
  ; uninstaller, run in place.
  ${If} $Elevated = 1
    Push $EXEDIR
    Push $INSTDIR
    Call un.sameFolder
    Pop $0
    ${IfThen} $0 = 0 ${|} ${FAIL} ${EXIT_NOT_THIS_INSTALL} "${NOT_THIS_INSTALL_TEXT}, nhưng nó không nằm trong thư mục đó, nên không gỡ gì cả." ${|}
  ${EndIf}
  StrCpy $ByElevatedUninstaller 0
  ${If} $Scope == all
    Call un.hasAdministratorRights
    Pop $0
    ${If} $0 = 0
      ${If} $Elevated = 1
      ${OrIf} ${Silent}
        ${FAIL} ${EXIT_NEEDS_RIGHTS} "${UN_NEEDS_RIGHTS_TEXT}"
      ${EndIf}
      ; The wizard runs here, as the player; at the uninstall step the
      ; installed uninstaller does the machine's part with administrator
      ; rights.
      StrCpy $ByElevatedUninstaller 1
    ${EndIf}
    ; Every player keeps their own data; only the account running this
    ; uninstaller may remove its own.
    SectionSetText ${SectionUninstallProfile} "Xoá dữ liệu của game trong tài khoản này (của người dùng khác được giữ nguyên)"
  ${EndIf}
  ClearErrors
  ${GetOptions} $2 "/RemoveGameData" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUninstallProfile}
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  Call un.releaseSetupLock
FunctionEnd

Function un.onGUIEnd
  Call un.releaseSetupLock
FunctionEnd

; Whether the uninstall entry of the scope in use names this uninstaller's
; folder, as 1 or 0.
Function un.entryNamesThisFolder
  Push $0
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    StrCpy $0 0
  ${Else}
    Push $0
    Push $INSTDIR
    Call un.sameFolder
    Pop $0
  ${EndIf}
  Exch $0
FunctionEnd

; Removes the game's exe, or ends the run, having changed nothing: the
; player is asked to close a running game, and a file that cannot be
; deleted for another reason is named as such.
Function un.removeGame
retry:
  Push "$INSTDIR\${EXE}"
  Call un.writeRefusal
  Pop $0
  ${If} $0 = ${ERROR_SHARING_VIOLATION}
  ${OrIf} $0 = ${ERROR_LOCK_VIOLATION}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
    ${STOP} ${EXIT_GAME_RUNNING} "${GAME_RUNNING_TEXT}"
  ${EndIf}
  ; Like any uninstall, this one removes a file marked read-only too.
  Delete "$INSTDIR\${EXE}"
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    Push "$INSTDIR\${EXE}"
    Call un.writeRefusal
    Push "$INSTDIR\${EXE}"
    Call un.cannotWriteText
    Pop $0
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "$0 Trình gỡ cài đặt chưa thay đổi gì."
  ${EndIf}
FunctionEnd

; The player's side of an all-users uninstall in the wizard: the installed
; uninstaller, in the install folder that only administrators can change,
; does the machine's part with administrator rights, in place (_?=) and
; silently, and is never asked to remove anyone's data. This run then goes
; on to remove the player's own data, when they asked for that.
Function un.uninstallWithRights
retry:
  Call un.releaseSetupLock
  Push "$INSTDIR\${UNINSTALLER}"
  Push "/S /Elevated _?=$INSTDIR"
  Call un.runElevated
  Pop $0
  ${If} $0 == ""
    ${FAIL} ${EXIT_NEEDS_RIGHTS} "${UN_NEEDS_RIGHTS_TEXT}"
  ${ElseIf} $0 = ${EXIT_GAME_RUNNING}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_RUNNING_TEXT}" IDRETRY retry
    ${STOP} ${EXIT_GAME_RUNNING} "${GAME_RUNNING_TEXT}"
  ${ElseIf} $0 = ${EXIT_BUSY}
    ${FAIL} ${EXIT_BUSY} "${BUSY_TEXT}"
  ${ElseIf} $0 = ${EXIT_NEEDS_RIGHTS}
    ${FAIL} ${EXIT_NEEDS_RIGHTS} "${UN_NEEDS_RIGHTS_TEXT}"
  ${ElseIf} $0 <> 0
    ${FAIL} $0 "Trình gỡ cài đặt chạy bằng quyền quản trị không gỡ được ${PRODUCT} (mã $0); máy vẫn như cũ."
  ${EndIf}
FunctionEnd

; The program that started this copy of the uninstaller may still be ending.
Function un.deleteUninstaller
  Push $0
  ${For} $0 1 100
    Delete "$INSTDIR\${UNINSTALLER}"
    ${IfNotThen} ${FileExists} "$INSTDIR\${UNINSTALLER}" ${|} ${ExitFor} ${|}
    Sleep 100
  ${Next}
  Pop $0
FunctionEnd

; Run in place, this uninstaller cannot delete its own file. A copy of it,
; in this run's own working folder (never one others may write to),
; removes that file and the folders setup made once this run has ended.
; This run hands it the setup lock, as a handle it inherits, so that no
; other run of setup sees the install half gone; the copy releases it.
!define HANDLE_FLAG_INHERIT 1
Function un.handOverLastStep
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 "$PLUGINSDIR\${UNINSTALLER}"
  System::Call 'kernel32::CopyFileW(w "$INSTDIR\${UNINSTALLER}", w r0, i 1) i .r1'
  ${If} $1 <> 0
    System::Call 'kernel32::SetHandleInformation(p $SetupLock, i ${HANDLE_FLAG_INHERIT}, i ${HANDLE_FLAG_INHERIT})'
    ; STARTUPINFOW: cb (and padding), three pointers, eight DWORDs, two
    ; WORDs (and padding), four pointers: 104 bytes on x64.
    System::Call '*(i 104, i 0, p 0, p 0, p 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, i 0, &i2 0, &i2 0, i 0, p 0, p 0, p 0, p 0) p .r1'
    ; PROCESS_INFORMATION: two handles, two ids.
    System::Call '*(p, p, i, i) p .r2'
    StrCpy $3 '"$0" /S /RemoveSelf=$MadeFolders /Scope=$Scope /Lock=$SetupLock _?=$INSTDIR'
    System::Call 'kernel32::CreateProcessW(p 0, w r3, p 0, p 0, i 1, i 0, p 0, p 0, p r1, p r2) i .r3'
    ${If} $3 <> 0
      System::Call '*$2(p .r0, p .r3)'
      System::Call 'kernel32::CloseHandle(p r0)'
      System::Call 'kernel32::CloseHandle(p r3)'
      ; The copy releases the lock when it is done.
      StrCpy $HoldsSetupLock 0
    ${EndIf}
    System::Free $1
    System::Free $2
    System::Call 'kernel32::SetHandleInformation(p $SetupLock, i ${HANDLE_FLAG_INHERIT}, i 0)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The last step of an uninstall run in place, in a copy of the uninstaller:
; removes the uninstaller the run could not, and as many folders as the
; count on the stack, the ones setup made, then releases the setup lock the
; run handed over (/Lock=, the handle it inherited). It acts only when no
; entry of either scope names the folder any more and the file there is
; the one this copy was made from. When another program holds the
; uninstaller open, it is left, and an entry of the scope the run was for
; (/Scope=) names the folder again, with the count, but no name in the list
; of apps: the next setup then knows both as its own.
Function un.removeSelf
  Exch $0
  Push $1
  Push $2
  Push $3
  ${GetParameters} $1
  ${GetOptions} $1 "/Lock=" $SetupLock
  ${GetOptions} $1 "/Scope=" $3
  StrCpy $HoldsSetupLock 1
  Push all
  Call un.useScope
  Call un.entryNamesThisFolder
  Pop $1
  Push user
  Call un.useScope
  Call un.entryNamesThisFolder
  Pop $2
  ${If} $1$2 == 00
    Push "$INSTDIR\${UNINSTALLER}"
    Push $EXEPATH
    Call un.sameContents
    Pop $1
    ${If} $1 = 1
      Call un.deleteUninstaller
      ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
        ; Another program holds it open: it goes when the PC next starts,
        ; and the folders with it, where this account may ask for that.
        Call un.removeAtRestart
        ${If} $3 == all
        ${OrIf} $3 == user
          Push $3
          Call un.useScope
          WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
          WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedFolders" $0
        ${EndIf}
      ${Else}
        Push $INSTDIR
        Push $0
        Call un.removeMadeFolders
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${IfThen} $SetupLock != "" ${|} Call un.releaseSetupLock ${|}
  Pop $3
  Quit
FunctionEnd

; Asks Windows to delete the uninstaller, then the folders setup made ($0
; of them, from the install folder up), as it next starts; Windows deletes
; a folder so only when it is empty by then.
Function un.removeAtRestart
  Push $1
  Push $2
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${UNINSTALLER}", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})'
  StrCpy $1 $INSTDIR
  StrCpy $2 $0
  ${DoWhile} $2 > 0
    System::Call 'kernel32::MoveFileExW(w r1, p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})'
    ${GetParent} $1 $1
    IntOp $2 $2 - 1
  ${Loop}
  Pop $2
  Pop $1
FunctionEnd
