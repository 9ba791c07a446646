; Whom the game is installed for: the player running setup (per user, the
; default: no administrator rights, the user's own folders and the entry
; under HKCU), or every user of the PC (Program Files, the entry under HKLM,
; the all-users Start menu and the public desktop, and administrator
; rights). The launcher keeps its state, the browser profile, in each
; player's own %LOCALAPPDATA% either way.

; HKEY_LOCAL_MACHINE as the registry functions take it from 64-bit code.
!define HKLM_HANDLE -2147483646
!define SEE_MASK_NOCLOSEPROCESS 0x40
!define ERROR_CANCELLED 1223

!macro SCOPE_FUNCTIONS un
; Makes the scope on the stack, "all" or "user", the one that NSIS's shell
; folders ($SMPROGRAMS, $DESKTOP) and registry root (SHCTX) refer to.
Function ${un}useScope
  Exch $0
  StrCpy $Scope $0
  ${If} $0 == all
    SetShellVarContext all
    StrCpy $UninstallRoot ${HKLM_HANDLE}
  ${Else}
    SetShellVarContext current
    StrCpy $UninstallRoot ${HKCU_HANDLE}
  ${EndIf}
  Pop $0
FunctionEnd

; Whether this process has administrator rights (is elevated), as 1 or 0.
Function ${un}isAdmin
  Push $0
  System::Call 'shell32::IsUserAnAdmin() i .r0'
  ${IfThen} $0 <> 0 ${|} StrCpy $0 1 ${|}
  Exch $0
FunctionEnd

; Starts this program again with administrator rights, through Windows'
; UAC prompt, with the command-line arguments on the stack; waits for it,
; then ends this run with its exit status. Returns only when the player
; declined the prompt or the program could not be started.
Function ${un}runElevated
  Exch $0 ; the arguments
  Push $1 ; SHELLEXECUTEINFOW
  Push $2 ; the process
  Push $3
  ; cbSize, fMask, hwnd, lpVerb, lpFile, lpParameters, lpDirectory, nShow
  ; (and 4 bytes of padding), hInstApp, lpIDList, lpClass, hkeyClass,
  ; dwHotKey (and padding), hIcon, hProcess: 112 bytes on x64.
  System::Call '*(i 112, i ${SEE_MASK_NOCLOSEPROCESS}, p $HWNDPARENT, w "runas", w "$EXEPATH", w r0, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r1'
  System::Call 'shell32::ShellExecuteExW(p r1) i .r3'
  ${If} $3 <> 0
    System::Call '*$1(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r2)'
    System::Free $1
    HideWindow
    System::Call 'kernel32::WaitForSingleObject(p r2, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r2, *i .r3)'
    System::Call 'kernel32::CloseHandle(p r2)'
    SetErrorLevel $3
    Quit
  ${EndIf}
  System::Free $1
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
