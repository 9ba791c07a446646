; Who else may change the install. An install for every user is started by
; every player from the public shortcut, and its uninstaller is run by an
; administrator: if another account could change the install folder, it
; could swap Tarsel-PC.exe or Uninstall.exe for its own. So only
; administrators and SYSTEM may change it, wherever it is:
;  - the folders setup makes get the rights Program Files gives
;    (administrators, who own them, and SYSTEM full control, users read and
;    execute), set as their own rather than inherited, as they are made,
;    and again on every update, should they have been lost;
;  - a folder counted as setup's must still be owned by a trusted account:
;    one that another account made under its name since (the install
;    deleted by hand, say) is not setup's;
;  - an install folder setup did not make must already be out of other
;    accounts' reach, and so must every folder above the ones setup made, as
;    far as the drive's root, since whoever can rename a folder above the
;    install can put another folder, and another Tarsel-PC.exe, in its place;
;  - a network share, whose rights its server decides, a drive whose file
;    system keeps no rights (FAT), and a link (junction or symbolic link)
;    on the way, which its maker may point elsewhere, are refused.
; A player's own install gets the rights of their profile (the player,
; SYSTEM and administrators) on the folders setup makes, and is refused an
; existing folder, or one counted as setup's, that another account owns: a
; folder another account made for the player to install into. The
; decisions are the TarselSetup plug-in's (installer/plugin).

!define DRIVE_REMOVABLE 2
!define DRIVE_REMOTE 4
!define FILE_PERSISTENT_ACLS 8
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400

; The account other than the trusted ones that could change the folder on
; the stack (below) for the use on top (contents, place or owner), as
; words that say so, or "" when there is none.
Function otherAccountText
  Exch $1 ; the use
  Exch
  Exch $0 ; the folder
  Push $2
  TarselSetup::whoElseCanChange $0 $1
  Pop $2
  ${If} $2 == ok
    Pop $2
    StrCpy $0 ""
  ${ElseIf} $2 == other
    Pop $2
    ${If} $1 == contents
      StrCpy $0 "tài khoản $2 có thể thêm, thay hoặc xoá tệp trong thư mục $0"
    ${ElseIf} $1 == place
      StrCpy $0 "tài khoản $2 có thể đổi tên, xoá hoặc đổi quyền của thư mục $0"
    ${Else}
      StrCpy $0 "thư mục $0 thuộc tài khoản $2, không phải do trình cài đặt tạo ra"
    ${EndIf}
  ${Else}
    Pop $2
    StrCpy $0 "không đọc được quyền của thư mục $0 (lỗi Windows $2)"
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Why the install folder cannot be kept from other accounts, in words, or
; "" when it can. $MissingBefore counts the folders from the install folder
; up that are not there yet, $OwnFolders those that are setup's: made by
; this run, or by the install it updates.
Function installFolderProblem
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  ${If} $Scope == all
    Call driveProblem
    Pop $3
  ${EndIf}
  ; The folders counted as setup's that are there already.
  StrCpy $1 $MissingBefore
  ${DoWhile} $1 < $OwnFolders
    ${IfThen} $3 != "" ${|} ${ExitDo} ${|}
    Push $1
    Call folderAbove
    Push owner
    Call otherAccountText
    Pop $3
    IntOp $1 $1 + 1
  ${Loop}
  ; An install folder that was there, and is not setup's.
  ${If} $3 == ""
  ${AndIf} $OwnFolders = 0
    Push $INSTDIR
    ${If} $Scope == all
      Push contents
    ${Else}
      Push owner
    ${EndIf}
    Call otherAccountText
    Pop $3
  ${EndIf}
  ; The folders above, from the first that is not setup's up to the root.
  ${If} $Scope == all
    StrCpy $1 $OwnFolders
    ${IfThen} $1 = 0 ${|} StrCpy $1 1 ${|}
    ${DoWhile} $3 == ""
      Push $1
      Call folderAbove
      Pop $0
      Push $0
      Push place
      Call otherAccountText
      Pop $3
      StrLen $2 $0
      ${IfThen} $2 <= 3 ${|} ${ExitDo} ${|}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Why the install folder's drive, or a folder on its way, cannot keep other
; accounts out, in words, or "".
Function driveProblem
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
    ${ElseIf} $1 = ${DRIVE_REMOVABLE}
      ; Rights on a disk that can be unplugged hold only while it is here:
      ; another disk, prepared elsewhere, can take its letter.
      StrCpy $3 "ổ $0 là ổ tháo rời được (USB, thẻ nhớ): ai cũng có thể cắm một ổ khác vào thay nó"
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
; Windows refuses them for every user; a player's install on a drive that
; cannot keep them keeps the rights it has.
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
      TarselSetup::protectFolder $0 tree $Scope
    ${Else}
      TarselSetup::protectFolder $0 folder $Scope
    ${EndIf}
    Pop $2
    ${If} $2 <> 0
    ${AndIf} $Scope == all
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
