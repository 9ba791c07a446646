; Files in the install folder: whether one can be replaced, its size and its
; bytes, and whether server.txt is still exactly as setup wrote it.

!define GENERIC_READ 0x80000000
!define GENERIC_WRITE 0x40000000
!define ERROR_ACCESS_DENIED 5
!define ERROR_SHARING_VIOLATION 32
!define ERROR_LOCK_VIOLATION 33
!define FILE_ATTRIBUTE_READONLY 1
!define FILE_SHARE_ALL 7
!define OPEN_EXISTING 3
!define REG_BINARY 3
!define RRF_RT_REG_BINARY 0x08
; server.txt holds one address; the uninstall entry keeps a copy of the one
; setup writes, and a larger file is never setup's.
!define LARGEST_SERVER_FILE 65536

; Why the file on the stack cannot be opened for writing, as Windows' error
; code: 0 when it can, or when there is no such file. Windows refuses to
; write to the file of a running program with ERROR_SHARING_VIOLATION, as it
; does a file another program holds open; a read-only file, or one this
; account may not change, gives ERROR_ACCESS_DENIED.
!macro WRITE_REFUSAL_FUNCTION un
Function ${un}writeRefusal
  Exch $0
  Push $1
  ${If} ${FileExists} $0
    System::Call 'kernel32::CreateFileW(w r0, i ${GENERIC_WRITE}, i ${FILE_SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i 0, p 0) p .r1 ?e'
    Pop $0
    ${If} $1 P<> -1
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $0 0
    ${EndIf}
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend

!macro FILE_FUNCTIONS un
; Reads the whole file on the stack (below the largest size wanted, on top)
; into memory: pushes its size, then the memory's address (0 when the file
; cannot be read, or is larger), which the caller frees with System::Free.
Function ${un}readWholeFile
  Exch $1 ; the largest size
  Exch
  Exch $0 ; the path
  Push $2 ; the size
  Push $3 ; the memory
  Push $4 ; the handle
  Push $5
  StrCpy $2 0
  StrCpy $3 0
  System::Call 'kernel32::CreateFileW(w r0, i ${GENERIC_READ}, i ${FILE_SHARE_ALL}, p 0, i ${OPEN_EXISTING}, i 0, p 0) p .r4'
  ${If} $4 P<> -1
    System::Call 'kernel32::GetFileSize(p r4, p 0) i .r2'
    ${If} $2 >= 0
    ${AndIf} $2 <= $1
      IntOp $5 $2 + 1
      System::Alloc $5
      Pop $3
      System::Call 'kernel32::ReadFile(p r4, p r3, i r2, *i .r5, p 0) i .r0'
      ${If} $0 = 0
      ${OrIf} $5 <> $2
        System::Free $3
        StrCpy $3 0
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r4)'
  ${EndIf}
  StrCpy $0 $3
  StrCpy $1 $2
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Exch $0 ; the address
  Exch
  Exch $1 ; the size
  Exch
FunctionEnd

; Whether "$INSTDIR\server.txt" is byte for byte what setup last wrote
; there, as 1 or 0: the uninstall entry keeps a copy of those bytes
; (ServerFileWritten). An entry from before that copy was kept has the
; file's modification time instead (ServerFileTime).
Function ${un}serverFileIsSetups
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $5 0
  ${If} ${FileExists} "$INSTDIR\server.txt"
    StrCpy $1 0
    System::Call 'advapi32::RegGetValueW(p $UninstallRoot, w "${UNINSTALL_KEY}", w "ServerFileWritten", i ${RRF_RT_REG_BINARY}, p 0, p 0, *i .r1) i .r0'
    ${If} $0 = 0
      Push "$INSTDIR\server.txt"
      Push ${LARGEST_SERVER_FILE}
      Call ${un}readWholeFile
      Pop $2 ; the file's bytes
      Pop $3 ; their count
      ${If} $2 P<> 0
      ${AndIf} $3 = $1
        IntOp $0 $1 + 1
        System::Alloc $0
        Pop $4
        System::Call 'advapi32::RegGetValueW(p $UninstallRoot, w "${UNINSTALL_KEY}", w "ServerFileWritten", i ${RRF_RT_REG_BINARY}, p 0, p r4, *i r1) i .r0'
        ${If} $0 = 0
          System::Call 'msvcrt::memcmp(p r2, p r4, p r1) i .r0'
          ${IfThen} $0 = 0 ${|} StrCpy $5 1 ${|}
        ${EndIf}
        System::Free $4
      ${EndIf}
      ${IfThen} $2 P<> 0 ${|} System::Free $2 ${|}
    ${Else}
      ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "ServerFileTime"
      ${If} $0 != ""
        GetFileTime "$INSTDIR\server.txt" $1 $2
        ${IfThen} $0 == "$1 $2" ${|} StrCpy $5 1 ${|}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $0 $5
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend

; The product name in the version information of the program on the stack,
; or "" when it has none.
Function productOf
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  System::Call 'version::GetFileVersionInfoSizeW(w r0, p 0) i .r1'
  StrCpy $5 ""
  ${If} $1 > 0
    System::Alloc $1
    Pop $2
    System::Call 'version::GetFileVersionInfoW(w r0, i 0, i r1, p r2) i .r3'
    ${If} $3 <> 0
      ; The language and code page of its strings.
      System::Call 'version::VerQueryValueW(p r2, w "\VarFileInfo\Translation", *p .r4, *i .r1) i .r3'
      ${If} $3 <> 0
      ${AndIf} $1 >= 4
        System::Call '*$4(&i2 .r3, &i2 .r1)'
        IntFmt $3 "%04x" $3
        IntFmt $1 "%04x" $1
        System::Call 'version::VerQueryValueW(p r2, w "\StringFileInfo\$3$1\ProductName", *p .r4, *i .r1) i .r3'
        ${If} $3 <> 0
          System::Call 'kernel32::lstrcpynW(w .r5, p r4, i ${NSIS_MAX_STRLEN})'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Free $2
  ${EndIf}
  StrCpy $0 $5
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The size in bytes of the file on the stack, or 0 when there is none.
Function fileSize
  Exch $0
  Push $1
  ClearErrors
  FileOpen $1 $0 r
  ${If} ${Errors}
    StrCpy $0 0
  ${Else}
    FileSeek $1 0 END $0
    FileClose $1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Keeps, in the uninstall entry, a copy of the bytes of the server.txt that
; setup has just written (the file on the stack: in place, or still under
; its temporary name), for serverFileIsSetups to compare with later. Sets
; the error flag when it cannot.
Function recordServerFile
  Exch $0
  Push $1
  Push $2
  Push $0
  Push ${LARGEST_SERVER_FILE}
  Call readWholeFile
  Pop $1
  Pop $2
  ${If} $1 P= 0
    SetErrors
  ${Else}
    System::Call 'advapi32::RegSetKeyValueW(p $UninstallRoot, w "${UNINSTALL_KEY}", w "ServerFileWritten", i ${REG_BINARY}, p r1, i r2) i .r0'
    ${IfThen} $0 <> 0 ${|} SetErrors ${|}
    System::Free $1
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Whether the two files on the stack hold the same bytes, as 1 or 0.
!define LARGEST_PROGRAM 16777216
Function un.sameContents
  Exch $0
  Exch
  Exch $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $0
  Push ${LARGEST_PROGRAM}
  Call un.readWholeFile
  Pop $2
  Pop $3
  Push $1
  Push ${LARGEST_PROGRAM}
  Call un.readWholeFile
  Pop $4
  Pop $5
  StrCpy $0 0
  ${If} $2 P<> 0
  ${AndIf} $4 P<> 0
  ${AndIf} $3 = $5
    System::Call 'msvcrt::memcmp(p r2, p r4, p r3) i .r1'
    ${IfThen} $1 = 0 ${|} StrCpy $0 1 ${|}
  ${EndIf}
  ${IfThen} $2 P<> 0 ${|} System::Free $2 ${|}
  ${IfThen} $4 P<> 0 ${|} System::Free $4 ${|}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
