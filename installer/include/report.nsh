; How setup and its uninstaller end when they cannot do what was asked: they
; say why, in the wizard with a message box and in a silent run with the
; same text as one line on standard error, and end with the failure's own
; exit status. The README's "Exit codes" lists them for publishers and
; internet cafés; HUONG-DAN.txt tells players what to do.

!define EXIT_FOLDER_NOT_ACCEPTED 10 ; the install folder asked for is not usable as written
!define EXIT_FOLDER_NOT_WRITABLE 11 ; a folder or file cannot be made, written or replaced
!define EXIT_GAME_RUNNING 12        ; Tarsel-PC.exe is in use: close the game, then run again
!define EXIT_INSTALLED_ELSEWHERE 13 ; the game is installed in another folder, where updates go
!define EXIT_NEEDS_RIGHTS 14        ; an install for every user, without administrator rights
!define EXIT_OTHER_SCOPE 15         ; the other scope has the install (or both have one)
!define EXIT_BUSY 16                ; another run of setup or of its uninstaller is under way
!define EXIT_NOT_OURS 17            ; the folder holds files of setup's names that are not its own
!define EXIT_FOLDER_NOT_SAFE 18     ; an install for every user where other accounts could change it
!define EXIT_NOT_THIS_INSTALL 20    ; this uninstaller does not belong to the registered install

; Writes the text on the stack, in UTF-8 and with a line break, to standard
; error; a program started without one (from Explorer, say) has nowhere to
; write it, and the call does nothing.
!macro WRITE_STANDARD_ERROR_FUNCTION un
Function ${un}writeStandardError
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 "$0$\r$\n"
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p 0, i 0, p 0, p 0) i .r1'
  System::Alloc $1
  Pop $2
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p r2, i r1, p 0, p 0) i .r1'
  ; Less the terminating NUL.
  IntOp $1 $1 - 1
  System::Call 'kernel32::GetStdHandle(i -12) p .r3'
  ${If} $3 P<> 0
  ${AndIf} $3 P<> -1
    System::Call 'kernel32::WriteFile(p r3, p r2, i r1, *i .r1, p 0)'
  ${EndIf}
  System::Free $2
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WRITE_STANDARD_ERROR_FUNCTION ""
!insertmacro WRITE_STANDARD_ERROR_FUNCTION "un."

; Says why the run cannot go on, lets other runs of setup go on, and ends
; it with that exit status. Whatever the run changed must be undone before
; this.
!macro FAIL code text
  !ifdef __UNINSTALL__
    !define /ReDef FAIL_PREFIX "un."
  !else
    !define /ReDef FAIL_PREFIX ""
  !endif
  ${If} ${Silent}
    Push `${text}`
    Call ${FAIL_PREFIX}writeStandardError
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP `${text}`
  ${EndIf}
  Call ${FAIL_PREFIX}releaseSetupLock
  !undef FAIL_PREFIX
  SetErrorLevel ${code}
  Quit
!macroend
!define FAIL `!insertmacro FAIL`

; Ends the run with that exit status when the player has already been told
; why in the wizard (they chose Cancel in a message box); a silent run still
; writes the text.
!macro STOP code text
  !ifdef __UNINSTALL__
    !define /ReDef STOP_PREFIX "un."
  !else
    !define /ReDef STOP_PREFIX ""
  !endif
  ${If} ${Silent}
    Push `${text}`
    Call ${STOP_PREFIX}writeStandardError
  ${EndIf}
  Call ${STOP_PREFIX}releaseSetupLock
  !undef STOP_PREFIX
  SetErrorLevel ${code}
  Quit
!macroend
!define STOP `!insertmacro STOP`
