; An install for every user is started by every player from the public
; shortcut, and its uninstaller is run by an administrator: if another
; account could change the install folder, it could swap Tarsel-PC.exe or
; Uninstall.exe for its own. So only administrators and SYSTEM may change
; it, wherever it is:
;  - the folders setup makes get the rights Program Files gives
;    (administrators and SYSTEM full control, users read and execute), set
;    as their own rather than inherited, as they are made, and again on
;    every update, should they have been lost;
;  - an install folder setup did not make must already be out of other
;    accounts' reach, and so must every folder above the ones setup made, as
;    far as the drive's root, since whoever can rename a folder above the
;    install can put another folder, and another Tarsel-PC.exe, in its place;
;  - a network share, whose rights its server decides, a drive whose file
;    system keeps no rights (FAT), and a link (junction or symbolic link)
;    on the way, which its maker may point elsewhere, are refused.
; The decisions are the TarselSetup plug-in's (installer/plugin).

!define DRIVE_REMOTE 4
!define FILE_PERSISTENT_ACLS 8
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400

; Why the all-users install folder cannot be kept from other accounts, in
; words, or "" when it can. $OwnFolders counts the folders from the install
; folder up that are setup's: made by this run, or by the install it updates.
Function allUsersFolderProblem
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  StrCpy $0 $INSTDIR 2
  ${If} $0 == "\\"
    StrCpy $3 "đó là thư mục chia sẻ trên mạng, mà quyền do máy chủ của nó quyết định"
  ${Else}
    System::Call 'kernel32::GetDriveTypeW(w "$0\") i .r1'
    ${If} $1 = ${DRIVE_REMOTE}
      StrCpy $3 "ổ $0 là ổ mạng, mà quyền do máy chủ của nó quyết định"
    ${Else}
      System::Call 'kernel32::GetVolumeInformationW(w "$0\", p 0, i 0, p 0, p 0, *i .r2, p 0, i 0) i .r1'
      IntOp $2 $2 & ${FILE_PERSISTENT_ACLS}
      ${If} $1 <> 0
      ${AndIf} $2 = 0
        StrCpy $3 "hệ thống tệp của ổ $0 không giữ quyền truy cập (ví dụ FAT)"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ; A link (a junction, or a symbolic link) is judged by where it points,
  ; and whoever made it may point it elsewhere later.
  StrCpy $1 0
  ${DoWhile} $3 == ""
    Push $1
    Call folderAbove
    Pop $0
    StrLen $2 $0
    ${IfThen} $2 <= 3 ${|} ${ExitDo} ${|}
    System::Call 'kernel32::GetFileAttributesW(w r0) i .r2'
    ${If} $2 <> -1
      IntOp $2 $2 & ${FILE_ATTRIBUTE_REPARSE_POINT}
      ${IfThen} $2 <> 0 ${|} StrCpy $3 "thư mục $0 là một liên kết (junction hay symbolic link), mà người tạo ra nó có thể trỏ sang nơi khác" ${|}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  ${If} $3 == ""
  ${AndIf} $OwnFolders = 0
    TarselSetup::whoElseCanChange $INSTDIR contents
    Pop $1
    Pop $2
    ${If} $1 == other
      StrCpy $3 "tài khoản $2 có thể thêm, thay hoặc xoá tệp trong thư mục đó"
    ${ElseIf} $1 != ok
      StrCpy $3 "không đọc được quyền của thư mục đó (lỗi Windows $2)"
    ${EndIf}
  ${EndIf}
  ; The folders above, from the first that is not setup's up to the root.
  StrCpy $1 $OwnFolders
  ${IfThen} $1 = 0 ${|} StrCpy $1 1 ${|}
  ${DoWhile} $3 == ""
    Push $1
    Call folderAbove
    Pop $0
    TarselSetup::whoElseCanChange $0 place
    Pop $2
    ${If} $2 == other
      Pop $2
      StrCpy $3 "tài khoản $2 có thể đổi tên, xoá hoặc đổi quyền của thư mục $0 chứa nó"
    ${ElseIf} $2 != ok
      Pop $2
      StrCpy $3 "không đọc được quyền của thư mục $0 (lỗi Windows $2)"
    ${Else}
      Pop $2
    ${EndIf}
    StrLen $2 $0
    ${IfThen} $2 <= 3 ${|} ${ExitDo} ${|}
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Sets the rights again on the folders setup made that were there before
; this run (those it made now got them as they were made): the install
; folder with what is in it, the ones above it alone, since other programs
; may keep their folders there. Sets the error flag, and $FolderError, when
; Windows refuses.
Function protectOwnFolders
  Push $0
  Push $1
  Push $2
  ; The ones $MissingBefore levels up and higher were there before.
  StrCpy $1 $MissingBefore
  ${DoWhile} $1 < $OwnFolders
    Push $1
    Call folderAbove
    Pop $0
    ${If} $1 = 0
      TarselSetup::protectFolder $0 tree
    ${Else}
      TarselSetup::protectFolder $0 folder
    ${EndIf}
    Pop $2
    ${If} $2 <> 0
      StrCpy $FolderError "không đặt được quyền truy cập cho thư mục $0 (lỗi Windows $2)"
      SetErrors
      ${ExitDo}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
