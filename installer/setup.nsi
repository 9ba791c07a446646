; The setup program of Tarsel Oduvan, in Vietnamese: an install for the
; player alone (the default, with no administrator rights) or for every
; user of the PC (include/scope.nsh), with Start-menu and desktop shortcuts,
; an entry in Windows' list of installed apps, and an uninstaller that
; removes exactly what was installed. scripts/release.sh builds it:
;
;   makensis -INPUTCHARSET UTF8 -DLAUNCHER=<Tarsel-PC.exe> -DICON=<.ico>
;            -DLAUNCHER_SHA256=<its SHA-256> -DSIDE_PICTURE=<164x314 .bmp>
;            -DPRODUCT_FACTS=<the build's generated/product.nsh>
;            -DOUTFILE=<setup.exe> [-DSERVER_FILE=<server.txt>]
;            [-DSIGN=<command that signs the file named after it>] setup.nsi
;
; Each run either does all that was asked and ends with 0, or says why not
; and ends with its own exit status (include/report.nsh), leaving the
; machine as it was: nothing is changed until the game's files can be
; replaced, and what was changed before a later step failed is undone.

Unicode true
Target amd64-unicode
; Windows asks for administrator rights only when the player chooses an
; install for every user: setup then starts itself again with them.
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; Files get the time they are installed, not the build's: repeatable bytes.
SetDateSave off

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
; asked for ("" when it did not say); the install each scope has, or "".
Var Scope
Var ScopeAsked
Var FoundUser
Var FoundAll
; The per-user default folder, under the player's own %LOCALAPPDATA%.
Var UserFolder
; Whether the wizard asks whom to install for; whether it skips its welcome
; page, when it was started again with administrator rights.
Var ShowScopePage
Var SkipWelcome
Var ScopeUserButton
Var ScopeAllButton
; The folder of the install this setup updates, or "".
Var Installed
; The folder /D= asked for, or "".
Var Requested
; How many folders setup made for the install folder: made by this run, or
; kept from the install it updates.
Var MadeFolders
; What existed before this run, so that a failed run can put it back.
Var Backups
Var HadExe
Var HadUninstaller
Var HadServerFile
Var HadStartMenuShortcut
Var HadDesktopShortcut
Var OldVersion
Var OldSize
Var OldDesktopChoice
; Whether the server.txt in the folder is setup's after this run.
Var ServerFileIsSetups

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "include/report.nsh"
!include "include/folders.nsh"
!include "include/files.nsh"
!include "include/shortcuts.nsh"
!include "include/scope.nsh"
!include nsDialogs.nsh
!addplugindir /amd64-unicode "${SETUP_PLUGINS}"
!insertmacro FOLDER_PATH_FUNCTIONS ""
!insertmacro FOLDER_PATH_FUNCTIONS "un."
!insertmacro REMOVE_MADE_FOLDERS_FUNCTION ""
!insertmacro REMOVE_MADE_FOLDERS_FUNCTION "un."
!insertmacro FILE_FUNCTIONS ""
!insertmacro FILE_FUNCTIONS "un."
!insertmacro SHORTCUT_FUNCTIONS ""
!insertmacro SHORTCUT_FUNCTIONS "un."
!insertmacro SCOPE_FUNCTIONS ""
!insertmacro SCOPE_FUNCTIONS "un."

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

; Windows keeps the file of a running program from being replaced or
; removed.
!define GAME_RUNNING_TEXT "Tarsel Oduvan đang chạy nên tệp $INSTDIR\${EXE} đang bị khoá. Hãy đóng trình mở game (cả hộp thông báo của nó, nếu có) rồi bấm Thử lại (Retry)."

; The choices the components page shows; the work is done in the hidden
; section after them.
Section "${PRODUCT}" SectionGame
  SectionIn RO
SectionEnd

Section "Lối tắt trên màn hình nền" SectionDesktop
SectionEnd

; Each step sets the error flag when it fails; testing the flag clears it,
; so each step runs only when the one before it is tested and passed.
Section "-install"
  Call waitUntilGameCanBeReplaced
  Call makeFolder
  InitPluginsDir
  Call backUpWhatExists
  SetOutPath $INSTDIR
  SetOverwrite try
  StrCpy $0 ""
  ClearErrors
  File "/oname=${EXE}" "${LAUNCHER}"
  ${IfNot} ${Errors}
    Call installServerFile
    ${IfNot} ${Errors}
      WriteUninstaller "$INSTDIR\${UNINSTALLER}"
      ${IfNot} ${Errors}
        Call writeShortcuts
        ${IfNot} ${Errors}
          Call writeUninstallEntry
          ${IfNotThen} ${Errors} ${|} StrCpy $0 installed ${|}
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $0 != installed
    Call rollBack
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "Không ghi được các tệp của game vào thư mục $INSTDIR, nên trình cài đặt đã trả lại mọi thứ như cũ. Hãy kiểm tra chỗ trống trên ổ đĩa và quyền ghi vào thư mục đó."
  ${EndIf}
  ; Last, as it is the one change not undone: a desktop shortcut the player
  ; no longer wants goes, when it opens this install's game.
  ${IfNot} ${SectionIsSelected} ${SectionDesktop}
    Push "$DESKTOP\${PRODUCT}.lnk"
    Call deleteShortcutToGame
  ${EndIf}
SectionEnd

Function .onInit
  Call readScopeOptions
  Call readRequestedFolder
  SetShellVarContext current
  StrCpy $UserFolder "$LOCALAPPDATA\Programs\${PRODUCT}"
  Push all
  Call useScope
  Call readInstalledFolder
  StrCpy $FoundAll $Installed
  Push user
  Call useScope
  Call readInstalledFolder
  StrCpy $FoundUser $Installed
  Call chooseScope
  ${If} $ShowScopePage = 0
    Call checkRights
    Call settleScope
  ${EndIf}
FunctionEnd

; /AllUsers or /CurrentUser, before any /D=; /ScopeChosen is how setup
; tells the copy of itself it starts with administrator rights that the
; player has already chosen.
Function readScopeOptions
  StrCpy $ScopeAsked ""
  StrCpy $SkipWelcome 0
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
  ${GetOptions} $1 "/ScopeChosen" $0
  ${IfNot} ${Errors}
    StrCpy $SkipWelcome 1
  ${EndIf}
FunctionEnd

; What a run says when the scopes stand in its way.
!define BOTH_SCOPES_TEXT "${PRODUCT} đã được cài cả riêng cho bạn (trong $FoundUser) lẫn cho mọi người dùng (trong $FoundAll). Hãy ghi rõ /CurrentUser hoặc /AllUsers."
!define ALL_USERS_HAVE_IT_TEXT "${PRODUCT} đã được cài cho mọi người dùng máy tính này, trong $FoundAll; bạn chơi được ngay bằng lối tắt của nó. Muốn cài riêng cho bạn, hãy nhờ quản trị viên gỡ bản đó trước."
!define PLAYER_HAS_IT_TEXT "${PRODUCT} đã được cài riêng cho bạn, trong $FoundUser. Muốn cài cho mọi người dùng, hãy gỡ bản đó trước."
!define NEEDS_RIGHTS_TEXT "Cài hay cập nhật ${PRODUCT} cho mọi người dùng máy tính này cần quyền quản trị. Hãy chạy trình cài đặt bằng quyền quản trị (Run as administrator)."

; An update keeps the scope it finds; a new install is for the player alone
; unless the command line or the player says otherwise. The two scopes never
; share an install: a new install is refused while the other scope has one.
Function chooseScope
  StrCpy $ShowScopePage 0
  ${If} $ScopeAsked != ""
    StrCpy $Scope $ScopeAsked
    Call checkOtherScope
  ${ElseIf} $FoundUser != ""
  ${AndIf} $FoundAll != ""
    ${IfNot} ${Silent}
      StrCpy $Scope user
      StrCpy $ShowScopePage 1
    ${Else}
      ${FAIL} ${EXIT_OTHER_SCOPE} "${BOTH_SCOPES_TEXT}"
    ${EndIf}
  ${ElseIf} $FoundAll != ""
    StrCpy $Scope all
  ${ElseIf} $FoundUser != ""
    StrCpy $Scope user
  ${Else}
    StrCpy $Scope user
    ${IfNotThen} ${Silent} ${|} StrCpy $ShowScopePage 1 ${|}
  ${EndIf}
FunctionEnd


; Ends the run when the scope chosen has no install but the other one has.
Function checkOtherScope
  ${If} $Scope == user
  ${AndIf} $FoundUser == ""
  ${AndIf} $FoundAll != ""
    ${FAIL} ${EXIT_OTHER_SCOPE} "${ALL_USERS_HAVE_IT_TEXT}"
  ${ElseIf} $Scope == all
  ${AndIf} $FoundAll == ""
  ${AndIf} $FoundUser != ""
    ${FAIL} ${EXIT_OTHER_SCOPE} "${PLAYER_HAS_IT_TEXT}"
  ${EndIf}
FunctionEnd


; An install for every user needs administrator rights: the wizard asks
; Windows for them by starting setup again, a silent run without them ends.
Function checkRights
  ${If} $Scope == all
    Call isAdmin
    Pop $0
    ${If} $0 = 0
      ${IfNot} ${Silent}
        Call elevatedArguments
        Call runElevated
      ${EndIf}
      ${FAIL} ${EXIT_NEEDS_RIGHTS} "${NEEDS_RIGHTS_TEXT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The arguments for setup started again with administrator rights.
Function elevatedArguments
  ${If} $Requested != ""
    Push "/AllUsers /ScopeChosen /D=$Requested"
  ${Else}
    Push "/AllUsers /ScopeChosen"
  ${EndIf}
FunctionEnd

; Once the scope is known: the install it updates, or the folder a new one
; goes to.
Function settleScope
  Push $Scope
  Call useScope
  ${If} $Scope == all
    StrCpy $Installed $FoundAll
  ${Else}
    StrCpy $Installed $FoundUser
  ${EndIf}
  ${If} $Installed != ""
    ${If} $Requested != ""
      Push $Requested
      Push $Installed
      Call sameFolder
      Pop $0
      ${If} $0 = 0
        ${FAIL} ${EXIT_INSTALLED_ELSEWHERE} "${PRODUCT} đã được cài trong thư mục $Installed; bản cập nhật được cài vào đó. Muốn cài vào $Requested, hãy gỡ bản đang có trước."
      ${EndIf}
    ${EndIf}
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
  ${IfThen} $SkipWelcome = 1 ${|} Abort ${|}
FunctionEnd

; Whom to install for, when setup finds no install to update.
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
  ${If} $Scope == user
  ${AndIf} $FoundUser == ""
  ${AndIf} $FoundAll != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${ALL_USERS_HAVE_IT_TEXT}"
    Abort
  ${ElseIf} $Scope == all
  ${AndIf} $FoundAll == ""
  ${AndIf} $FoundUser != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PLAYER_HAS_IT_TEXT}"
    Abort
  ${EndIf}
  ${If} $Scope == all
    Call isAdmin
    Pop $0
    ${If} $0 = 0
      Call elevatedArguments
      Call runElevated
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

; The folder of the install in the uninstall entry, when its files are
; still there; an entry whose folder is gone was left by hand, and a new
; install replaces it.
Function readInstalledFolder
  ReadRegStr $Installed SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Installed != ""
    ${IfNot} ${FileExists} "$Installed\${EXE}"
    ${AndIfNot} ${FileExists} "$Installed\${UNINSTALLER}"
      StrCpy $Installed ""
    ${EndIf}
  ${EndIf}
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
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "Không cài được vào thư mục $\"$INSTDIR$\": $0. Hãy chọn thư mục khác."
    Abort
  ${EndIf}
FunctionEnd

; Windows cannot replace the file of a running program. Before anything is
; changed, the player is asked to close the game; a silent run ends.
Function waitUntilGameCanBeReplaced
retry:
  Push "$INSTDIR\${EXE}"
  Call cannotBeWritten
  Pop $0
  ${If} $0 = 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
    ${STOP} ${EXIT_GAME_RUNNING} "${GAME_RUNNING_TEXT}"
  ${EndIf}
FunctionEnd

Function makeFolder
  Call makeInstallFolder
  Pop $MadeFolders
  ${If} $MadeFolders = -1
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "Không tạo được thư mục $INSTDIR, hoặc không ghi được vào đó (ổ đĩa không có, một tệp trùng tên, hay không có quyền ghi). Hãy chọn thư mục khác."
  ${EndIf}
  ; The entry names the folder as Windows spells it, so that the uninstaller
  ; knows it again.
  Push $INSTDIR
  Call folderOnDisk
  Pop $INSTDIR
  ${If} $Installed != ""
    ReadRegDWORD $MadeFolders SHCTX "${UNINSTALL_KEY}" "CreatedFolders"
  ${EndIf}
FunctionEnd

; The copies are numbered in the order the files are named; $0 counts.
!macro BACK_UP path flag
  StrCpy ${flag} 0
  IntOp $0 $0 + 1
  ${If} ${FileExists} "${path}"
    StrCpy ${flag} 1
    System::Call 'kernel32::CopyFileW(w "${path}", w "$Backups\$0", i 0) i .r1'
    ${IfThen} $1 = 0 ${|} SetErrors ${|}
  ${EndIf}
!macroend

!macro PUT_BACK path flag
  IntOp $0 $0 + 1
  ${If} ${flag} = 1
    System::Call 'kernel32::CopyFileW(w "$Backups\$0", w "${path}", i 0)'
  ${Else}
    Delete "${path}"
  ${EndIf}
!macroend

; Copies of what this run may replace, and of the entry's values it may
; change, for rollBack.
Function backUpWhatExists
  ReadRegStr $OldVersion SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegDWORD $OldSize SHCTX "${UNINSTALL_KEY}" "EstimatedSize"
  ReadRegDWORD $OldDesktopChoice SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  StrCpy $Backups "$PLUGINSDIR\backups"
  CreateDirectory $Backups
  ClearErrors
  StrCpy $0 0
  !insertmacro BACK_UP "$INSTDIR\${EXE}" $HadExe
  !insertmacro BACK_UP "$INSTDIR\${UNINSTALLER}" $HadUninstaller
  !insertmacro BACK_UP "$INSTDIR\server.txt" $HadServerFile
  !insertmacro BACK_UP "$SMPROGRAMS\${PRODUCT}.lnk" $HadStartMenuShortcut
  !insertmacro BACK_UP "$DESKTOP\${PRODUCT}.lnk" $HadDesktopShortcut
  ${If} ${Errors}
    Call rollBack
    ${FAIL} ${EXIT_FOLDER_NOT_WRITABLE} "Không chép được các tệp hiện có vào thư mục tạm $Backups, nên trình cài đặt dừng lại mà chưa thay đổi gì."
  ${EndIf}
FunctionEnd

; Puts back what this run changed, in the order backUpWhatExists kept it.
Function rollBack
  StrCpy $0 0
  !insertmacro PUT_BACK "$INSTDIR\${EXE}" $HadExe
  !insertmacro PUT_BACK "$INSTDIR\${UNINSTALLER}" $HadUninstaller
  !insertmacro PUT_BACK "$INSTDIR\server.txt" $HadServerFile
  !insertmacro PUT_BACK "$SMPROGRAMS\${PRODUCT}.lnk" $HadStartMenuShortcut
  !insertmacro PUT_BACK "$DESKTOP\${PRODUCT}.lnk" $HadDesktopShortcut
  ${If} $Installed == ""
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    Push $INSTDIR
    Push $MadeFolders
    Call removeMadeFolders
  ${Else}
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" $OldVersion
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $OldSize
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" $OldDesktopChoice
  ${EndIf}
FunctionEnd

; server.txt is the publisher's address, which a player (or an internet
; café) may change to play elsewhere. Setup replaces, or removes when this
; release has none, only a server.txt byte for byte as setup last wrote it:
; an address the player chose stays, and so does a server.txt that setup did
; not write. Sets the error flag when a file cannot be written.
Function installServerFile
  Call serverFileIsSetups
  Pop $0
  StrCpy $ServerFileIsSetups 0
  ClearErrors
  ${If} $0 = 1
  ${OrIfNot} ${FileExists} "$INSTDIR\server.txt"
!ifdef SERVER_FILE
    File "/oname=server.txt" "${SERVER_FILE}"
    StrCpy $ServerFileIsSetups 1
!else
    Delete "$INSTDIR\server.txt"
!endif
  ${EndIf}
FunctionEnd

Function writeShortcuts
  ; The install folder is each shortcut's working folder.
  SetOutPath "$INSTDIR"
  ClearErrors
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${If} ${SectionIsSelected} ${SectionDesktop}
    CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}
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
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; Run in place (_?=), the uninstaller ends only when it is done, with an
  ; exit status that says how it went.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  ; Which build this is, to tell seats apart: the SHA-256 of the release's
  ; Tarsel-PC.exe, as its SHA256SUMS lists it.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "LauncherSHA256" "${LAUNCHER_SHA256}"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedFolders" $MadeFolders
  ${If} ${SectionIsSelected} ${SectionDesktop}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 1
  ${Else}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 0
  ${EndIf}
  ${If} ${Errors}
    SetErrors
    Return
  ${EndIf}
  ${If} $ServerFileIsSetups = 1
    Call recordServerFile
    ${If} ${Errors}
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

; Through Explorer, so that the game runs as the player in their own
; session even when this setup was started with administrator rights.
Function startGame
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
FunctionEnd

Section "un.${PRODUCT}" SectionUninstallGame
  SectionIn RO
  ; The game's exe goes first: while the game runs, nothing else is touched.
retry:
  Delete "$INSTDIR\${EXE}"
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${GAME_RUNNING_TEXT}" /SD IDCANCEL IDRETRY retry
    ${STOP} ${EXIT_GAME_RUNNING} "${GAME_RUNNING_TEXT}"
  ${EndIf}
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
    ; Run in place, this uninstaller cannot delete its own file: a copy of
    ; it does that, and removes the folders, once this one has ended.
    Exec '"$INSTDIR\${UNINSTALLER}" /S /RemoveSelf=$MadeFolders'
  ${Else}
    Call un.deleteUninstaller
    Push $INSTDIR
    Push $MadeFolders
    Call un.removeMadeFolders
  ${EndIf}
SectionEnd

; The game's browser profile (sign-in, settings, cache) belongs to the
; player: it goes only when they tick this box, or a silent uninstall is
; given /RemoveGameData.
Section /o "un.Xoá cả dữ liệu của game (đăng nhập, cài đặt, bộ nhớ đệm)" SectionUninstallProfile
  ReadEnvStr $0 LOCALAPPDATA
  ${If} $0 != ""
    RMDir /r "$0\${PROFILE_FOLDER}"
    RMDir "$0\${PROFILE_PARENT}"
  ${EndIf}
SectionEnd

!define NOT_THIS_INSTALL_TEXT "Trình gỡ cài đặt này thuộc thư mục $INSTDIR"

Function un.onInit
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
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0$1 == ""
      ${FAIL} ${EXIT_NOT_THIS_INSTALL} "${NOT_THIS_INSTALL_TEXT}, nhưng máy không có bản ${PRODUCT} nào được cài, nên không gỡ gì cả."
    ${EndIf}
    ${FAIL} ${EXIT_NOT_THIS_INSTALL} "${NOT_THIS_INSTALL_TEXT}, không phải bản ${PRODUCT} đã cài trong $0$1, nên không gỡ gì cả. Hãy gỡ game trong Cài đặt > Ứng dụng."
  ${EndIf}
  ${If} $Scope == all
    Call un.isAdmin
    Pop $0
    ${If} $0 = 0
      ${IfNot} ${Silent}
        Push "$2 _?=$INSTDIR"
        Call un.runElevated
      ${EndIf}
      ${FAIL} ${EXIT_NEEDS_RIGHTS} "Gỡ bản ${PRODUCT} đã cài cho mọi người dùng cần quyền quản trị. Hãy chạy trình gỡ cài đặt bằng quyền quản trị (Run as administrator)."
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

; The last step of an uninstall run in place, in a copy of the uninstaller:
; removes the uninstaller the run could not, and as many folders as the
; count on the stack, the ones setup made. It acts only when no entry of
; either scope names the folder any more and the file there is the one this
; copy was made from.
Function un.removeSelf
  Exch $0
  Push $1
  Push $2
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
      Push $INSTDIR
      Push $0
      Call un.removeMadeFolders
    ${EndIf}
  ${EndIf}
  Quit
FunctionEnd
