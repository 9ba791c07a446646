; Replacing files so that a run either completes or leaves the install as it
; was. Each new file is first written beside its place under a temporary
; name (staged), and checked; only then does the old file go aside, under a
; temporary name of its own in the same folder, and the new one take its
; name. Renames within a folder do not fail part way, and each can be
; undone: until the run ends, putting things back is renaming them back.
; When the run has succeeded, what went aside is deleted.
;
; Every file setup replaces has three variables, named after it: <name>Staged
; (the new file's temporary path, until it is in place), <name>Aside (the
; old file's temporary path) and <name>Placed (1 once the new file has its
; name). A staged file is written by the caller.

!define MOVEFILE_REPLACE_EXISTING 1
!define MOVEFILE_DELAY_UNTIL_REBOOT 4
!define MOVEFILE_WRITE_THROUGH 8

!macro REPLACED_FILE name
  Var ${name}Staged
  Var ${name}Aside
  Var ${name}Placed
!macroend

; A new empty file beside `final`, to write the new bytes into. Sets the
; error flag when none can be made.
!macro STAGE name final
  ${GetParent} "${final}" $${name}Staged
  Push $${name}Staged
  Call newFileIn
  Pop $${name}Staged
  ${IfThen} $${name}Staged == "" ${|} SetErrors ${|}
!macroend

; Puts the staged file in place of `final`, or, with nothing staged, only
; takes the old file away. Sets the error flag when Windows refuses; what
; was done by then is undone by UNDO_REPLACE.
!macro REPLACE name final
  Push $0
  Push $1
  StrCpy $1 1 ; nonzero while all went well
  ${If} ${FileExists} "${final}"
    ${GetParent} "${final}" $0
    Push $0
    Call newFileIn
    Pop $0
    ${If} $0 == ""
      StrCpy $1 0
    ${Else}
      System::Call 'kernel32::MoveFileExW(w "${final}", w r0, i ${MOVEFILE_REPLACE_EXISTING}|${MOVEFILE_WRITE_THROUGH}) i .r1'
      ${If} $1 = 0
        Delete $0
      ${Else}
        StrCpy $${name}Aside $0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $1 <> 0
  ${AndIf} $${name}Staged != ""
    System::Call 'kernel32::MoveFileExW(w "$${name}Staged", w "${final}", i ${MOVEFILE_WRITE_THROUGH}) i .r1'
    ${If} $1 <> 0
      StrCpy $${name}Staged ""
      StrCpy $${name}Placed 1
    ${EndIf}
  ${EndIf}
  ${IfThen} $1 = 0 ${|} SetErrors ${|}
  Pop $1
  Pop $0
!macroend

; Puts back what REPLACE did, and removes the staged file.
!macro UNDO_REPLACE name final
  ${If} $${name}Placed = 1
    Delete "${final}"
    StrCpy $${name}Placed 0
  ${EndIf}
  ${If} $${name}Aside != ""
    System::Call 'kernel32::MoveFileExW(w "$${name}Aside", w "${final}", i ${MOVEFILE_REPLACE_EXISTING}|${MOVEFILE_WRITE_THROUGH})'
    StrCpy $${name}Aside ""
  ${EndIf}
  ${If} $${name}Staged != ""
    Delete $${name}Staged
    StrCpy $${name}Staged ""
  ${EndIf}
!macroend

; Once the run has succeeded: the old file goes for good. A file Windows
; will not delete now (the old game, started again since setup checked)
; goes when the PC next starts, where this account may ask for that.
!macro FORGET_OLD name
  ${If} $${name}Aside != ""
    Delete $${name}Aside
    ${If} ${FileExists} $${name}Aside
      System::Call 'kernel32::MoveFileExW(w "$${name}Aside", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT})'
    ${EndIf}
    StrCpy $${name}Aside ""
  ${EndIf}
!macroend

; The uninstall entry as it was before this run, kept whole (every value,
; and any key another tool added under it) in a key of its own until the
; run has succeeded. A run that ends before it can drop the copy leaves it
; there; the next run replaces it.
!define ENTRY_BACKUP_KEY "Software\TarselOduvanSetupRollback"
!define KEY_ALL_ACCESS 0xF003F

; Sets the error flag when the entry cannot be kept.
Function backUpEntry
  Push $0
  Push $1
  System::Call 'advapi32::RegDeleteTreeW(p $UninstallRoot, w "${ENTRY_BACKUP_KEY}")'
  StrCpy $EntryBackedUp 0
  System::Call 'advapi32::RegOpenKeyExW(p $UninstallRoot, w "${UNINSTALL_KEY}", i 0, i ${KEY_ALL_ACCESS}, *p .r1) i .r0'
  ${If} $0 = 0
    System::Call 'advapi32::RegCloseKey(p r1)'
    System::Call 'advapi32::RegCreateKeyExW(p $UninstallRoot, w "${ENTRY_BACKUP_KEY}", i 0, p 0, i 0, i ${KEY_ALL_ACCESS}, p 0, *p .r1, p 0) i .r0'
    ${If} $0 = 0
      System::Call 'advapi32::RegCopyTreeW(p $UninstallRoot, w "${UNINSTALL_KEY}", p r1) i .r0'
      System::Call 'advapi32::RegCloseKey(p r1)'
    ${EndIf}
    ${If} $0 = 0
      StrCpy $EntryBackedUp 1
    ${Else}
      System::Call 'advapi32::RegDeleteTreeW(p $UninstallRoot, w "${ENTRY_BACKUP_KEY}")'
      SetErrors
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Puts the entry back as backUpEntry found it: as it was, or none. The copy
; is dropped only once the entry holds it again.
Function restoreEntry
  Push $0
  Push $1
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  StrCpy $0 0
  ${If} $EntryBackedUp = 1
    System::Call 'advapi32::RegCreateKeyExW(p $UninstallRoot, w "${UNINSTALL_KEY}", i 0, p 0, i 0, i ${KEY_ALL_ACCESS}, p 0, *p .r1, p 0) i .r0'
    ${If} $0 = 0
      System::Call 'advapi32::RegCopyTreeW(p $UninstallRoot, w "${ENTRY_BACKUP_KEY}", p r1) i .r0'
      System::Call 'advapi32::RegCloseKey(p r1)'
    ${EndIf}
  ${EndIf}
  ${IfThen} $0 = 0 ${|} Call forgetEntryBackup ${|}
  Pop $1
  Pop $0
FunctionEnd

Function forgetEntryBackup
  System::Call 'advapi32::RegDeleteTreeW(p $UninstallRoot, w "${ENTRY_BACKUP_KEY}")'
  StrCpy $EntryBackedUp 0
FunctionEnd
