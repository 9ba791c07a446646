; The install folder: whether a path can be one exactly as written, making
; it while counting the folders that had to be made, whether two paths name
; one folder, and, for an install for every user, keeping other accounts
; from changing it.

; The longest path setup writes is the folder, a separator and
; "Uninstall.exe"; Windows without long-path support stops at 259
; characters (MAX_PATH less its NUL).
!define LONGEST_FOLDER 245
!define CSTR_EQUAL 2
!define ERROR_ALREADY_EXISTS 183

; Why the folder path on the stack cannot be the install folder exactly as
; written, in Vietnamese, or "" when it can; nothing on disk is looked at.
; Windows would quietly change some paths (drop a trailing dot or space,
; turn "/" into "\", resolve ".."), and so install elsewhere than asked.
Function folderProblem
  Exch $R0 ; the path
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5 ; the names below the drive or the share's server
  Push $R6 ; how many names that part needs at least
  Push $R7 ; the answer
  StrCpy $R7 ""
  StrLen $R1 $R0
  StrCpy $R2 $R0 2
  StrCpy $R3 $R0 1 1
  StrCpy $R4 $R0 1 2
  ${If} $R1 > ${LONGEST_FOLDER}
    StrCpy $R7 "đường dẫn dài $R1 ký tự, quá giới hạn ${LONGEST_FOLDER} ký tự"
  ${ElseIf} $R2 == "\\"
    ; \\server\share\folder: a folder inside a share, not a device path
    ; such as \\?\ or \\.\.
    StrCpy $R5 $R0 "" 2
    StrCpy $R6 3
    ${If} $R4 == "."
    ${OrIf} $R4 == "?"
      StrCpy $R7 "không phải đường dẫn tới một thư mục"
    ${EndIf}
  ${ElseIf} $R3 == ":"
  ${AndIf} $R4 == "\"
    StrCpy $R5 $R0 "" 3
    StrCpy $R6 1
  ${Else}
    StrCpy $R7 "không phải đường dẫn đầy đủ bắt đầu bằng ổ đĩa, như D:\Games\Tarsel Oduvan"
  ${EndIf}
  ${If} $R7 == ""
    Push $R5
    Call invalidCharacter
    Pop $R1
    ${If} $R1 != ""
      StrCpy $R7 "có ký tự không được dùng trong tên thư mục: $R1"
    ${EndIf}
  ${EndIf}
  ${If} $R7 == ""
  ${AndIf} $R5 == ""
    StrCpy $R7 "là thư mục gốc của một ổ đĩa; hãy chọn một thư mục bên trong nó"
  ${EndIf}
  ; Name by name: $R1 runs over the text, $R2 is where the name began, $R3
  ; counts the names.
  StrCpy $R1 0
  StrCpy $R2 0
  StrCpy $R3 0
  ${DoWhile} $R7 == ""
    StrCpy $R4 $R5 1 $R1
    ${If} $R4 == "\"
    ${OrIf} $R4 == ""
      IntOp $R0 $R1 - $R2
      StrCpy $R0 $R5 $R0 $R2
      Push $R0
      Call nameProblem
      Pop $R7
      IntOp $R3 $R3 + 1
      IntOp $R2 $R1 + 1
      ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  ${If} $R7 == ""
  ${AndIf} $R3 < $R6
    StrCpy $R7 "là thư mục gốc của một ổ đĩa hoặc thư mục chia sẻ; hãy chọn một thư mục bên trong nó"
  ${EndIf}
  StrCpy $R0 $R7
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Why one name of a path cannot be a folder's name as written, or "".
Function nameProblem
  Exch $0
  Push $1
  Push $2
  StrCpy $1 $0 1 -1
  StrCpy $2 ""
  ${If} $0 == ""
    StrCpy $2 "có hai dấu \ liền nhau hoặc dấu \ ở cuối"
  ${ElseIf} $0 == "."
  ${OrIf} $0 == ".."
    StrCpy $2 "có thư mục tên $\"$0$\""
  ${ElseIf} $1 == "."
  ${OrIf} $1 == " "
    StrCpy $2 "có tên thư mục kết thúc bằng dấu chấm hoặc khoảng trắng ($\"$0$\"), mà Windows sẽ tự bỏ đi"
  ${Else}
    ; The names Windows keeps for devices, alone or before an extension.
    Push $0
    Call firstPartOfName
    Pop $1
    ${Select} $1
      ${Case4} CON PRN AUX NUL
        StrCpy $2 "reserved"
      ${Case5} COM1 COM2 COM3 COM4 COM5
        StrCpy $2 "reserved"
      ${Case4} COM6 COM7 COM8 COM9
        StrCpy $2 "reserved"
      ${Case5} LPT1 LPT2 LPT3 LPT4 LPT5
        StrCpy $2 "reserved"
      ${Case4} LPT6 LPT7 LPT8 LPT9
        StrCpy $2 "reserved"
    ${EndSelect}
    ${If} $2 == "reserved"
      StrCpy $2 "có tên thư mục $\"$0$\", một tên Windows dành riêng cho thiết bị"
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A name's text before its first dot, less the spaces at its end.
Function firstPartOfName
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == "."
    ${OrIf} $2 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $0 $1
  ${Do}
    StrCpy $2 $0 1 -1
    ${IfThen} $2 != " " ${|} ${ExitDo} ${|}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The first character of the text on the stack that no file or folder name
; may hold (< > : " / | ? * and the control characters), or "" when there
; is none.
Function invalidCharacter
  Exch $0
  Push $1 ; the control characters
  Push $2
  Push $3
  Push $4 ; every character a name may not hold
  StrCpy $1 ""
  ${For} $2 1 31
    IntFmt $3 "%c" $2
    StrCpy $1 "$1$3"
  ${Next}
  StrCpy $4 '<>:"/|?*$1'
  System::Call 'msvcrt::wcscspn(w r0, w r4) p .r2'
  StrCpy $3 $0 1 $2
  ${If} $3 != ""
    ; A control character is shown by its code.
    System::Call 'msvcrt::wcscspn(w r3, w r1) p .r2'
    ${If} $2 = 0
      System::Call '*(&w1 r3) p .r1'
      System::Call '*$1(&i2 .r2)'
      System::Free $1
      IntFmt $3 "ký tự mã %u" $2
    ${EndIf}
  ${EndIf}
  StrCpy $0 $3
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

!macro FOLDER_PATH_FUNCTIONS un
; The path on the stack without the one separator at its end that the
; player or a command line may add, unless it is a drive's root.
Function ${un}withoutEndSeparator
  Exch $0
  Push $1
  StrCpy $1 $0 1 -1
  ${If} $1 == "\"
    StrCpy $1 $0 "" -2
    ${IfThen} $1 != ":\" ${|} StrCpy $0 $0 -1 ${|}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; The folder path on the stack as Windows spells it on disk (a short 8.3
; name becomes the long one), without a separator at its end; unchanged
; when the folder does not exist.
Function ${un}folderOnDisk
  Exch $0
  Push $1
  Push $2
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $0 $1
  ${EndIf}
  Push $0
  Call ${un}withoutEndSeparator
  Pop $0
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether the two paths on the stack are the same, as 1 or 0: as NTFS
; compares names, ordinally and without regard to case, not by the rules of
; a language.
Function ${un}samePath
  Exch $0
  Exch
  Exch $1
  System::Call 'kernel32::CompareStringOrdinal(w r0, i -1, w r1, i -1, i 1) i .r0'
  ${If} $0 = ${CSTR_EQUAL}
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Whether the two folder paths on the stack name the same folder, as 1 or 0.
Function ${un}sameFolder
  Exch $0
  Exch
  Exch $1
  Push $0
  Call ${un}folderOnDisk
  Push $1
  Call ${un}folderOnDisk
  Call ${un}samePath
  Pop $0
  Pop $1
  Exch $0
FunctionEnd

!macroend

; Removes the folder on the stack (below the count) and the folders above it,
; as many as the count on top, each only while it is empty: setup made them,
; and anything put in them since is not setup's.
!macro REMOVE_MADE_FOLDERS_FUNCTION un
Function ${un}removeMadeFolders
  Exch $0 ; the count
  Exch
  Exch $1 ; the folder
  Push $2
  ${DoWhile} $0 > 0
    RMDir $1
    ${GetParent} $1 $2
    StrCpy $1 $2
    IntOp $0 $0 - 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend

; A new empty file in the folder on the stack, of a name no other file has,
; or "" when none can be made there. Wine's GetTempFileNameW can report a
; name it could not make, so the file itself is looked for.
!macro NEW_FILE_FUNCTION un
Function ${un}newFileIn
  Exch $0
  Push $1
  System::Call 'kernel32::GetTempFileNameW(w r0, w "tar", i 0, w .r0) i .r1'
  ${If} $1 = 0
  ${OrIfNot} ${FileExists} $0
    StrCpy $0 ""
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend

; How many of the folders from the install folder up do not exist yet.
; (An empty drive's root lists no entries at all, not even ".", so it is
; asked for its attributes rather than its contents.)
!define FILE_ATTRIBUTE_DIRECTORY 0x10
Function missingFolders
  Push $0
  Push $1
  Push $2
  StrCpy $1 0
  ${Do}
    Push $1
    Call folderAbove
    Pop $0
    System::Call 'kernel32::GetFileAttributesW(w r0) i .r2'
    ${If} $2 <> -1
      IntOp $2 $2 & ${FILE_ATTRIBUTE_DIRECTORY}
      ${IfThen} $2 <> 0 ${|} ${ExitDo} ${|}
    ${EndIf}
    IntOp $1 $1 + 1
    StrLen $2 $0
    ${IfThen} $2 <= 3 ${|} ${ExitDo} ${|}
  ${Loop}
  StrCpy $0 $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The folder that is the count on the stack levels above the install folder
; (0 is the install folder itself); a drive's root as "X:\".
Function folderAbove
  Exch $0
  Push $1
  StrCpy $1 $INSTDIR
  ${DoWhile} $0 > 0
    ${GetParent} $1 $1
    IntOp $0 $0 - 1
  ${Loop}
  StrCpy $0 $1 1 -1
  ${IfThen} $0 == ":" ${|} StrCpy $1 "$1\" ${|}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

; Makes the folders that were missing when setup looked ($MissingBefore:
; the install folder and whatever folders above it), one at a time from the
; top, then checks that a file can be written in the install folder. Each
; is made with the rights of a folder of setup's (include/security.nsh) from
; the start, so that it never exists with others'; a player's install on a
; drive that cannot keep them (a network share) gets its folders as the
; drive makes them. A folder that appeared since setup looked is another
; program's, or another account's: the run stops rather than take it for
; its own. Gives how many folders it made, or -1 when it cannot make them
; or write in the install folder; then it has removed whatever it made, and
; $FolderError holds why, in words.
Function makeInstallFolder
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 $MissingBefore
  StrCpy $3 0 ; made so far
  StrCpy $2 0 ; the answer
  ${DoWhile} $3 < $1
    IntOp $0 $1 - $3
    IntOp $0 $0 - 1
    Push $0
    Call folderAbove
    Pop $0
    TarselSetup::makeProtectedFolder $0 $Scope
    Pop $2
    ${If} $2 <> 0
    ${AndIf} $2 <> ${ERROR_ALREADY_EXISTS}
    ${AndIf} $Scope == user
      System::Call 'kernel32::CreateDirectoryW(w r0, p 0) i .r4 ?e'
      Pop $2 ; the last error, which means something only when it failed
      ${IfThen} $4 <> 0 ${|} StrCpy $2 0 ${|}
    ${EndIf}
    ${If} $2 <> 0
      System::Call 'kernel32::GetFileAttributesW(w r0) i .r4'
      ${IfThen} $4 = -1 ${|} StrCpy $4 0 ${|}
      IntOp $4 $4 & ${FILE_ATTRIBUTE_DIRECTORY}
      ${If} $2 = ${ERROR_ALREADY_EXISTS}
      ${AndIf} $4 <> 0
        StrCpy $FolderError "thư mục $0 vừa được một chương trình khác tạo ra trong khi trình cài đặt làm việc"
      ${ElseIf} $2 = ${ERROR_ALREADY_EXISTS}
        StrCpy $FolderError "$0 là một tệp, không phải thư mục"
      ${Else}
        StrLen $4 $0
        ${If} $4 <= 3
          StrCpy $FolderError "không có ổ đĩa $0"
        ${Else}
          StrCpy $FolderError "không tạo được thư mục $0 (lỗi Windows $2)"
        ${EndIf}
      ${EndIf}
      StrCpy $2 -1
      ${ExitDo}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  ${If} $2 <> -1
    Push $INSTDIR
    Call newFileIn
    Pop $0
    ${If} $0 == ""
      StrCpy $FolderError "không ghi được tệp nào vào thư mục $INSTDIR"
      StrCpy $2 -1
    ${Else}
      Delete $0
      StrCpy $2 $3
    ${EndIf}
  ${EndIf}
  ${If} $2 = -1
  ${AndIf} $3 > 0
    ; Made from the top down: the deepest made is $1 - $3 levels up.
    IntOp $0 $1 - $3
    Push $0
    Call folderAbove
    Push $3
    Call removeMadeFolders
  ${EndIf}
  StrCpy $0 $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
