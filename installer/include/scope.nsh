; Whom the game is installed for: the player running setup (per user, the
; default: no administrator rights, the user's own folders and the entry
; under HKCU), or every user of the PC (Program Files, the entry under HKLM,
; the all-users Start menu and the public desktop, and administrator
; rights). The launcher keeps its state, the browser profile, in each
; player's own %LOCALAPPDATA% either way.

; HKEY_LOCAL_MACHINE as the registry functions take it from 64-bit code.
!define HKLM_HANDLE -2147483646
!define SEE_MASK_NOCLOSEPROCESS 0x40
!define CREATE_NEW 1
!define FILE_ATTRIBUTE_TEMPORARY 0x100
!define FILE_FLAG_DELETE_ON_CLOSE 0x04000000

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

; Whether this process may install for every user, as 1 or 0: it is an
; administrator with its rights in force (elevated), and it can create a
; file in Program Files. The second is what such an install needs, and it
; is what tells an elevated process from one that only belongs to the
; Administrators group.
Function ${un}hasAdministratorRights
  Push $0
  Push $1
  System::Call 'shell32::IsUserAnAdmin() i .r0'
  ${If} $0 <> 0
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    ; Removed by Windows when the handle is closed, even if this run ends
    ; before it does.
    System::Call 'kernel32::CreateFileW(w "$PROGRAMFILES64\Tarsel Oduvan setup $1.tmp", i ${GENERIC_WRITE}, i 0, p 0, i ${CREATE_NEW}, i ${FILE_ATTRIBUTE_TEMPORARY}|${FILE_FLAG_DELETE_ON_CLOSE}, p 0) p .r1'
    ${If} $1 P= -1
      StrCpy $0 0
    ${Else}
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Starts a program with administrator rights, through Windows' UAC prompt,
; and waits for it: the program and its command-line arguments are on the
; stack, the arguments on top. Gives the program's exit status, or "" when
; the player declined the prompt or the program could not be started. Only
; programs in folders that only administrators can change are started so:
; this setup program, which the player started themselves, and the
; installed uninstaller in the all-users install folder.
Function ${un}runElevated
  Exch $0 ; the arguments, then the answer
  Exch
  Exch $1 ; the program
  Push $2 ; SHELLEXECUTEINFOW
  Push $3 ; the process
  Push $4
  ; cbSize, fMask, hwnd, lpVerb, lpFile, lpParameters, lpDirectory, nShow
  ; (and 4 bytes of padding), hInstApp, lpIDList, lpClass, hkeyClass,
  ; dwHotKey (and padding), hIcon, hProcess: 112 bytes on x64.
  System::Call '*(i 112, i ${SEE_MASK_NOCLOSEPROCESS}, p $HWNDPARENT, w "runas", w r1, w r0, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r2'
  System::Call 'shell32::ShellExecuteExW(p r2) i .r4'
  StrCpy $0 ""
  ${If} $4 <> 0
    System::Call '*$2(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r3)'
    System::Call 'kernel32::WaitForSingleObject(p r3, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r3, *i .r0)'
    System::Call 'kernel32::CloseHandle(p r3)'
  ${EndIf}
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
