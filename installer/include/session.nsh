; What every run of setup or of its uninstaller sets up before anything else:
; a working folder of its own for NSIS's plug-ins, and the lock that lets
; one run at a time look at and change the installs.

; NSIS unpacks its plug-ins (System.dll among them) into $PLUGINSDIR and
; loads them from there. By default that is a new folder in %TEMP%, which
; for a deployment tool running as SYSTEM is C:\Windows\Temp, where every
; user may create files and folders: a player who wins the race for the
; folder's name gets their DLL loaded as SYSTEM. The working folder is made
; instead under the account's own %LOCALAPPDATA% (for SYSTEM, under its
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
  SetErrorLevel ${EXIT_FOLDER_NOT_WRITABLE}
  Quit
FunctionEnd
!macroend

; One run at a time: a run of setup or of its uninstaller holds this
; semaphore from its start to its end, or hands it to the run it starts to
; finish its work (the uninstaller's last step). A semaphore rather than a
; mutex, because the run that releases it need not be the one that took it;
; so every way a run ends releases it (FAIL and STOP, and the callbacks of
; a run that succeeded or whose wizard closed). A run that crashed holds
; the others up until they give up waiting, and Windows destroys the
; semaphore with the last handle to it.
!define SETUP_LOCK "Global\TarselOduvanSetup"
; How long a silent run waits for another run to end: long enough for an
; uninstall's last step to finish, short enough for a deployment tool.
!define SETUP_LOCK_WAIT_MS 20000
!define WAIT_OBJECT_0 0

!define BUSY_TEXT "Một trình cài đặt hoặc gỡ cài đặt ${PRODUCT} khác đang chạy. Hãy đợi nó xong rồi chạy lại."

!macro SETUP_LOCK_FUNCTIONS un
; Takes the lock: a silent run waits for it, the wizard asks the player to
; retry; a run that cannot have it ends with ${EXIT_BUSY}.
Function ${un}takeSetupLock
  Push $0
  Push $1
retry:
  ${If} ${Silent}
    IntOp $0 ${SETUP_LOCK_WAIT_MS} / 250
  ${Else}
    StrCpy $0 1
  ${EndIf}
  ${Do}
    Call ${un}tryTakeSetupLock
    ${IfThen} $HoldsSetupLock = 1 ${|} ${ExitDo} ${|}
    IntOp $0 $0 - 1
    ${IfThen} $0 <= 0 ${|} ${ExitDo} ${|}
  ${Loop}
  ${If} $HoldsSetupLock <> 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${BUSY_TEXT}" /SD IDCANCEL IDRETRY retry
    ${STOP} ${EXIT_BUSY} "${BUSY_TEXT}"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; One try, of at most a quarter of a second. The semaphore is opened when
; another run made it; another account's run may have made it with rights
; this account lacks, and it then counts as held until that run ends.
Function ${un}tryTakeSetupLock
  Push $0
  ${If} $SetupLock P= 0
    System::Call 'kernel32::CreateSemaphoreW(p 0, i 1, i 1, w "${SETUP_LOCK}") p .r0'
    StrCpy $SetupLock $0
  ${EndIf}
  ${If} $SetupLock P= 0
    Sleep 250
  ${Else}
    System::Call 'kernel32::WaitForSingleObject(p $SetupLock, i 250) i .r0'
    ${IfThen} $0 = ${WAIT_OBJECT_0} ${|} StrCpy $HoldsSetupLock 1 ${|}
  ${EndIf}
  Pop $0
FunctionEnd

; Lets another run take the lock, and closes this run's handle to it: the
; copy of setup that this run starts with administrator rights acts as
; another account, which may not open a semaphore this account made, and
; Windows makes it anew once no handle to the old one is left.
Function ${un}releaseSetupLock
  ${If} $HoldsSetupLock = 1
    System::Call 'kernel32::ReleaseSemaphore(p $SetupLock, i 1, p 0)'
    StrCpy $HoldsSetupLock 0
  ${EndIf}
  ${If} $SetupLock P<> 0
    System::Call 'kernel32::CloseHandle(p $SetupLock)'
    StrCpy $SetupLock 0
  ${EndIf}
FunctionEnd
!macroend
