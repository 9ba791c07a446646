; What every run of setup or of its uninstaller sets up before anything
; else, and how it follows the plug-in's verdicts.

; NSIS unpacks its plug-ins (TarselSetup.dll among them) into $PLUGINSDIR
; and loads them from there. By default that is a new folder in %TEMP%,
; which for a deployment tool running as SYSTEM is C:\Windows\Temp, where
; every user may create files and folders: a player who wins the race for
; the folder's name gets their DLL loaded as SYSTEM. The working folder is
; made instead under the account's own %LOCALAPPDATA% (for SYSTEM, under its
; profile in C:\Windows\System32\config), which no other account may write
; to, whatever %TEMP% says. It is made before the first plug-in call: NSIS
; makes its own only while $PLUGINSDIR is empty.
;
; No plug-in may be called here, so a silent run that cannot make the
; folder has no way to write why: it ends with its status alone.
!macro WORK_FOLDER_FUNCTION un
Function ${un}useOwnWorkFolder
  Push $0
  Push $1
  ; $LOCALAPPDATA names the all-users folder in the all-users context; an
  ; account without a profile has none, and "\Temp" would be relative.
  SetShellVarContext current
  StrCpy $0 $LOCALAPPDATA 2 1
  ${IfThen} $0 != ":\" ${|} Goto fail ${|}
  StrCpy $0 "$LOCALAPPDATA\Temp"
  CreateDirectory $0
  ClearErrors
  GetTempFileName $1 $0
  ${If} ${Errors}
  ${OrIf} $1 == ""
    Goto fail
  ${EndIf}
  Delete $1
  ClearErrors
  CreateDirectory $1
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$1\*.*"
    Goto fail
  ${EndIf}
  UnsafeStrCpy $PLUGINSDIR $1
  Pop $1
  Pop $0
  Return
fail:
  MessageBox MB_OK|MB_ICONSTOP "Không tạo được thư mục làm việc trong $LOCALAPPDATA\Temp, nên trình cài đặt không chạy được." /SD IDOK
  SetErrorLevel 11
  Quit
FunctionEnd
!macroend

; Follows the verdict a call of the plug-in left on the stack, as $R9:
; "stop" ends the run with its status, the wizard showing why (a silent
; run has written it to standard error); "retry" offers the player to try
; again ($R9 is then "again") or ends the run; "go", "stay" and "done" are
; left to the caller, with what follows them on the stack.
!macro VERDICT_FUNCTION un
Function ${un}followVerdict
  Pop $R9
  ${If} $R9 == stop
  ${OrIf} $R9 == retry
    Pop $R8 ; the exit status
    Pop $R7 ; why
    ${If} $R9 == retry
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION $R7 IDCANCEL cancelled
      StrCpy $R9 again
      Return
    ${EndIf}
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONSTOP $R7
    ${EndIf}
  cancelled:
    SetErrorLevel $R8
    Quit
  ${EndIf}
FunctionEnd
!macroend

; Calls the plug-in (function and arguments), again for as long as the
; player asks to retry.
!macro ENGINE call
  !ifdef __UNINSTALL__
    !define /ReDef ENGINE_PREFIX "un."
  !else
    !define /ReDef ENGINE_PREFIX ""
  !endif
  ${Do}
    TarselSetup::${call}
    Call ${ENGINE_PREFIX}followVerdict
  ${LoopWhile} $R9 == again
  !undef ENGINE_PREFIX
!macroend
!define ENGINE `!insertmacro ENGINE`
