; Every text setup and its uninstaller write or show when they cannot do
; what was asked, in Vietnamese, by the names setup's engine gives them
; (installer/engine): {1}, {2}... stand for the folder, file or account it
; names. Handed to the plug-in as a run starts.

!macro TEXT name words
  TarselSetup::text `${name}` `${words}`
!macroend

!macro TEXTS_FUNCTION un
Function ${un}loadTexts
  ; A path that cannot be the install folder exactly as written.
  !insertmacro TEXT path.tooLong `đường dẫn dài {1} ký tự, quá giới hạn {2} ký tự`
  !insertmacro TEXT path.notAFolder `không phải đường dẫn tới một thư mục`
  !insertmacro TEXT path.notFull `không phải đường dẫn đầy đủ bắt đầu bằng ổ đĩa, như D:\Games\Tarsel Oduvan`
  !insertmacro TEXT path.forbiddenCharacter `có ký tự không được dùng trong tên thư mục: {1}`
  !insertmacro TEXT path.commandCharacter `có ký tự {1}, mà dòng lệnh gỡ cài đặt (cmd /c) sẽ hiểu là lệnh khác hoặc tên biến`
  !insertmacro TEXT path.controlCharacter `có ký tự không được dùng trong tên thư mục: ký tự mã {1}`
  !insertmacro TEXT path.driveRoot `là thư mục gốc của một ổ đĩa; hãy chọn một thư mục bên trong nó`
  !insertmacro TEXT path.emptyName `có hai dấu \ liền nhau hoặc dấu \ ở cuối`
  !insertmacro TEXT path.dotName `có thư mục tên "{1}"`
  !insertmacro TEXT path.trailingDotOrSpace `có tên thư mục kết thúc bằng dấu chấm hoặc khoảng trắng ("{1}"), mà Windows sẽ tự bỏ đi`
  !insertmacro TEXT path.deviceName `có tên thư mục "{1}", một tên Windows dành riêng cho thiết bị`
  !insertmacro TEXT path.rootOrShare `là thư mục gốc của một ổ đĩa hoặc thư mục chia sẻ; hãy chọn một thư mục bên trong nó`
  !insertmacro TEXT folder.refused `Không cài được vào thư mục "{1}": {2}.`
  !insertmacro TEXT folder.chooseAnother `Không cài được vào thư mục "{1}": {2}. Hãy chọn thư mục khác.`
  ; The command line.
  !insertmacro TEXT options.lineTooLong `Dòng lệnh dài {1} ký tự; trình cài đặt chỉ đọc được dòng lệnh ngắn hơn {2} ký tự, nên không biết chắc thư mục cài đặt.`
  !insertmacro TEXT options.folderOption `Không dùng được /D= như trong dòng lệnh này: hãy viết /D= bằng chữ hoa, ở cuối dòng lệnh, sau một khoảng trắng và không có dấu ngoặc kép, ví dụ /D=D:\Games\Tarsel Oduvan.`
  !insertmacro TEXT options.noFolder `/D= không ghi thư mục nào. Hãy viết thư mục ngay sau /D=, ví dụ /D=D:\Games\Tarsel Oduvan.`
  !insertmacro TEXT options.brokenFolder `Thư mục sau /D= có một ký tự bị hỏng (nửa ký tự UTF-16), nên trình cài đặt không biết chắc thư mục cài đặt.`
  !insertmacro TEXT options.bothScopes `Dòng lệnh có cả /AllUsers lẫn /CurrentUser; hãy chọn một.`
  ; Whom the game is installed for.
  !insertmacro TEXT scope.both `Tarsel Oduvan đã được cài cả riêng cho bạn (trong {1}) lẫn cho mọi người dùng (trong {2}). Hãy ghi rõ /CurrentUser hoặc /AllUsers.`
  !insertmacro TEXT scope.allUsersHaveIt `Tarsel Oduvan đã được cài cho mọi người dùng máy tính này, trong {1}; bạn chơi được ngay bằng lối tắt của nó. Muốn cài riêng cho bạn, hãy nhờ quản trị viên gỡ bản đó trước.`
  !insertmacro TEXT scope.playerHasIt `Tarsel Oduvan đã được cài riêng cho bạn, trong {1}. Muốn cài cho mọi người dùng, hãy gỡ bản đó trước.`
  !insertmacro TEXT scope.deadAllUsers `Máy tính này còn ghi một bản Tarsel Oduvan cho mọi người dùng trong {1}, nhưng các tệp của nó đã mất. Hãy nhờ quản trị viên chạy trình cài đặt với /AllUsers để sửa bản đó, hoặc gỡ nó trong Cài đặt > Ứng dụng.`
  !insertmacro TEXT scope.installedElsewhere `Tarsel Oduvan đã được cài trong thư mục {1}; bản cập nhật được cài vào đó. Muốn cài vào {2}, hãy gỡ bản đang có trước.`
  !insertmacro TEXT rights.needed `Cài hay cập nhật Tarsel Oduvan cho mọi người dùng máy tính này cần quyền quản trị. Hãy chạy trình cài đặt bằng quyền quản trị (Run as administrator).`
  !insertmacro TEXT system.needsAllUsers `Trình cài đặt đang chạy bằng tài khoản SYSTEM (ví dụ từ một công cụ triển khai), là tài khoản không có người chơi nào: bản cài riêng cho nó không ai dùng được. Hãy thêm /AllUsers vào dòng lệnh để cài cho mọi người dùng máy tính này.`
  !insertmacro TEXT busy `Một trình cài đặt hoặc gỡ cài đặt Tarsel Oduvan khác đang chạy. Hãy đợi nó xong rồi chạy lại.`
  ; What is in the folder.
  !insertmacro TEXT files.notOurs `Không cài được vào thư mục {1}: {2}, nên trình cài đặt không ghi đè nó. Hãy chọn thư mục khác.`
  !insertmacro TEXT files.foreignGame `thư mục đó đã có tệp Tarsel-PC.exe không thuộc bản Tarsel Oduvan nào đã cài bằng trình cài đặt này`
  !insertmacro TEXT files.foreignUninstaller `thư mục đó đã có tệp Uninstall.exe của một chương trình khác`
  !insertmacro TEXT game.running `Tarsel Oduvan đang chạy nên tệp {1} đang bị khoá. Hãy đóng trình mở game (cả hộp thông báo của nó, nếu có) rồi bấm Thử lại (Retry).`
  !insertmacro TEXT file.inUse `Một chương trình khác (như phần mềm diệt virus) đang mở tệp {1} mà không cho đổi tên hay xoá nó, nên trình cài đặt chưa thay đổi gì. Hãy đóng chương trình đó, hoặc đợi nó quét xong, rồi bấm Thử lại (Retry).`
  !insertmacro TEXT file.held `Không đọc được tệp {1} (lỗi Windows {2}), thường vì một chương trình khác đang giữ nó, nên trình cài đặt không biết nó có còn y như lúc trình cài đặt ghi ra không. Hãy đóng chương trình đó rồi bấm Thử lại (Retry).`
  !insertmacro TEXT setup.unchanged `{1} Trình cài đặt chưa thay đổi gì.`
  !insertmacro TEXT file.readOnly `Tệp {1} được đặt chỉ đọc (read-only), nên không thay được.`
  !insertmacro TEXT file.denied `Tài khoản này không có quyền thay tệp {1}.`
  !insertmacro TEXT file.failed `Không thay được tệp {1} (lỗi Windows {2}).`
  ; Who else could change the install.
  !insertmacro TEXT safe.allUsers `Không cài Tarsel Oduvan cho mọi người dùng vào {1} được: {2}. Khi đó người dùng khác có thể thay Tarsel-PC.exe mà mọi người chơi mở. Hãy để trình cài đặt tự tạo thư mục, ví dụ {3} hay D:\Tarsel Oduvan ngay trong gốc ổ đĩa.`
  !insertmacro TEXT safe.player `Không cài Tarsel Oduvan vào {1} được: {2}. Khi đó tài khoản đó có thể thay Tarsel-PC.exe mà bạn mở. Hãy để trình cài đặt tự tạo thư mục, ví dụ {3}.`
  !insertmacro TEXT safe.elevatedPlayerUninstall `Không gỡ bản Tarsel Oduvan cài riêng cho bạn ở {1} bằng quyền quản trị được: thư mục {2} thuộc tài khoản {3}, không phải của bạn. Mục gỡ cài đặt của bản cài riêng cho bạn thì các chương trình của bạn chạy không bằng quyền quản trị cũng sửa được, nên trình gỡ cài đặt chạy bằng quyền quản trị không thay đổi gì ở nơi chỉ quản trị viên thay đổi được. Hãy chạy trình gỡ cài đặt không bằng quyền quản trị.`
  !insertmacro TEXT safe.elevatedPlayer `Không cập nhật bản Tarsel Oduvan cài riêng cho bạn ở {1} bằng quyền quản trị được: thư mục {2} thuộc tài khoản {3}, không phải của bạn. Mục gỡ cài đặt của bản cài riêng cho bạn thì các chương trình của bạn chạy không bằng quyền quản trị cũng sửa được, nên trình cài đặt chạy bằng quyền quản trị không thay đổi gì ở nơi chỉ quản trị viên thay đổi được. Hãy chạy trình cài đặt không bằng quyền quản trị.`
  !insertmacro TEXT who.contents `tài khoản {1} có thể thêm, thay hoặc xoá tệp trong thư mục {2}`
  !insertmacro TEXT who.place `tài khoản {1} có thể đổi tên, xoá hoặc đổi quyền của thư mục {2}`
  !insertmacro TEXT who.owner `thư mục {2} thuộc tài khoản {1}, không phải do trình cài đặt tạo ra`
  !insertmacro TEXT who.unreadable `không đọc được quyền của thư mục {1} (lỗi Windows {2})`
  !insertmacro TEXT drive.share `đó là thư mục chia sẻ trên mạng, mà quyền do máy chủ của nó quyết định`
  !insertmacro TEXT drive.remote `ổ {1} là ổ mạng, mà quyền do máy chủ của nó quyết định`
  !insertmacro TEXT drive.removable `ổ {1} là ổ tháo rời được (USB, thẻ nhớ): ai cũng có thể cắm một ổ khác vào thay nó`
  !insertmacro TEXT drive.noRights `hệ thống tệp của ổ {1} không giữ quyền truy cập (ví dụ FAT)`
  !insertmacro TEXT drive.pluggable `ổ {1} nằm trên một thiết bị cắm rời được (USB, thẻ nhớ, Thunderbolt): ai cũng có thể cắm một ổ khác vào thay nó`
  !insertmacro TEXT drive.unknown `không hỏi được thiết bị của ổ {1} (lỗi Windows {2}), nên không biết nó có cắm rời được không`
  !insertmacro TEXT file.owner `tệp {2} thuộc tài khoản {1}`
  !insertmacro TEXT file.writable `tài khoản {1} có thể sửa tệp {2}`
  !insertmacro TEXT file.unreadable `không đọc được quyền của tệp {1} (lỗi Windows {2})`
  !insertmacro TEXT folder.link `thư mục {1} là một liên kết (junction hay symbolic link), mà người tạo ra nó có thể trỏ sang nơi khác`
  ; A run that fails part way.
  !insertmacro TEXT folder.cannotMake `Không cài được vào thư mục {1}: {2}. Hãy chọn thư mục khác.`
  !insertmacro TEXT make.appeared `thư mục {1} vừa được một chương trình khác tạo ra trong khi trình cài đặt làm việc`
  !insertmacro TEXT make.isFile `{1} là một tệp, không phải thư mục`
  !insertmacro TEXT make.noDrive `không có ổ đĩa {1}`
  !insertmacro TEXT make.failed `không tạo được thư mục {1} (lỗi Windows {2})`
  !insertmacro TEXT reason.keepEntry `không giữ lại được mục gỡ cài đặt hiện có để phòng khi phải trả lại`
  !insertmacro TEXT reason.newFile `không tạo được tệp mới trong thư mục {1} (lỗi Windows {2})`
  !insertmacro TEXT reason.replace `không thay được tệp {1} (lỗi Windows {2})`
  !insertmacro TEXT reason.shortcut `không tạo được lối tắt {1} (lỗi Windows {2})`
  !insertmacro TEXT reason.remove `không xoá được {1} (lỗi Windows {2})`
  !insertmacro TEXT reason.writeEntry `không ghi được mục gỡ cài đặt`
  !insertmacro TEXT reason.removeEntry `không xoá được mục gỡ cài đặt`
  !insertmacro TEXT reason.gameDiffers `tệp Tarsel-PC.exe ghi ra không giống tệp trong trình cài đặt`
  !insertmacro TEXT reason.writeStopped `việc ghi tệp bị lỗi giữa chừng (ổ đĩa đầy, hay ổ mạng bị ngắt)`
  !insertmacro TEXT reason.journal `không ghi được nhật ký cài đặt (lỗi Windows {1})`
  !insertmacro TEXT install.putBack `Không cài được Tarsel Oduvan vào thư mục {1}: {2}, nên trình cài đặt đã trả lại mọi thứ như cũ. Hãy kiểm tra chỗ trống trên ổ đĩa và quyền ghi vào thư mục đó.`
  !insertmacro TEXT install.notPutBack `Không cài được Tarsel Oduvan vào thư mục {1}: {2}. Trình cài đặt chưa trả lại được mọi thứ như cũ: {3}. Có lẽ một chương trình khác (như phần mềm diệt virus) đang giữ tệp; game vẫn chạy được, và lần chạy sau của trình cài đặt sẽ trả lại nốt trước khi làm gì khác.`
  !insertmacro TEXT uninstall.unchanged `{1} Trình gỡ cài đặt chưa thay đổi gì.`
  !insertmacro TEXT uninstall.putBack `Không gỡ được Tarsel Oduvan khỏi thư mục {1}: {2}, nên trình gỡ cài đặt đã trả lại mọi thứ như cũ.`
  !insertmacro TEXT uninstall.notPutBack `Không gỡ được Tarsel Oduvan khỏi thư mục {1}: {2}. Trình gỡ cài đặt chưa trả lại được mọi thứ như cũ: {3}. Lần chạy sau của trình cài đặt hoặc trình gỡ cài đặt sẽ trả lại nốt trước khi làm gì khác.`
  !insertmacro TEXT stays.newFile `tệp {1} là tệp mới`
  !insertmacro TEXT stays.replaced `tệp {1} vẫn là bản mới, bản cũ được giữ trong {2}`
  !insertmacro TEXT stays.setAside `tệp {1} vẫn nằm ở {2}`
  !insertmacro TEXT stays.file `tệp {1} còn lại`
  !insertmacro TEXT stays.folder `thư mục {1} còn lại`
  !insertmacro TEXT stays.entry `mục gỡ cài đặt chưa được trả lại như cũ`
  !insertmacro TEXT stays.journal `nhật ký cài đặt chưa xoá được (lỗi Windows {1})`
  ; What a run found changed by another program since setup made it, and left.
  !insertmacro TEXT left.folder `Thư mục {1} có tệp không phải của Tarsel Oduvan, nên được để nguyên, và trình cài đặt không còn coi nó là thư mục của mình.`
  !insertmacro TEXT left.changed `Tệp {1} đã bị một chương trình khác thay sau khi trình cài đặt ghi nó, nên được để nguyên.`
  !insertmacro TEXT left.oldLost `Bản cũ của tệp {1} không còn, nên tệp mới được để nguyên.`
  !insertmacro TEXT left.taken `Đã có một tệp khác mang tên {1}, nên tệp cũ được để nguyên ở {2}.`
  !insertmacro TEXT left.entry `Mục gỡ cài đặt được để như hiện giờ, vì bản sao để trả lại nó không còn.`
  ; What of the game's browser profile the uninstaller left, as the player
  ; asked it to remove the profile.
  !insertmacro TEXT data.left `Đã gỡ Tarsel Oduvan, nhưng chưa xoá được hết dữ liệu của game.`
  !insertmacro TEXT left.link `Liên kết {1} trong dữ liệu của game được để nguyên; trình gỡ cài đặt không đi vào nơi nó trỏ tới.`
  !insertmacro TEXT left.data `Không xoá được {1} trong dữ liệu của game; nó được để nguyên.`
  !insertmacro TEXT left.dataFolder `Thư mục {1} trong dữ liệu của game thuộc tài khoản {2}, nên trình gỡ cài đặt chạy bằng quyền quản trị để nguyên nó.`
  !insertmacro TEXT left.notSetups `Tệp {1} không phải tệp trình cài đặt đã tạo, nên được để nguyên.`
  !insertmacro TEXT journal.notPutBack `Một lần cài đặt hoặc gỡ cài đặt Tarsel Oduvan trước đã bị dừng giữa chừng, và chưa trả lại được mọi thứ như cũ: {1}. Có lẽ một chương trình khác đang giữ tệp; hãy thử lại sau.`
  !insertmacro TEXT journal.unreadable `Không đọc được nhật ký của một lần cài đặt Tarsel Oduvan trước (khoá Software\TarselOduvan\Setup trong sổ đăng ký): nó bị hỏng, nên không biết game đang ở trạng thái nào, và trình cài đặt không thay đổi gì. Hãy chạy phiên bản mới nhất của trình cài đặt; nếu vẫn gặp thông báo này, hãy xoá khoá đó rồi chạy lại.`
  !insertmacro TEXT journal.newer `Một lần chạy trước của trình cài đặt Tarsel Oduvan phiên bản {1} còn dở, và nhật ký của nó (khoá Software\TarselOduvan\Setup trong sổ đăng ký) ghi những thay đổi mà trình cài đặt này không hiểu, nên nó không thay đổi gì. Hãy chạy trình cài đặt Tarsel Oduvan phiên bản {1} hoặc mới hơn để hoàn tất lần chạy đó.`
  !insertmacro TEXT journal.newerUnnamed `Một lần chạy trước của một phiên bản mới hơn của trình cài đặt Tarsel Oduvan còn dở, và nhật ký của nó (khoá Software\TarselOduvan\Setup trong sổ đăng ký) ghi những thay đổi mà trình cài đặt này không hiểu, nên nó không thay đổi gì. Hãy chạy phiên bản mới nhất của trình cài đặt Tarsel Oduvan.`
  !insertmacro TEXT journal.strayRun `Không làm theo nhật ký trong sổ đăng ký (khoá Software\TarselOduvan\Setup): nó không phải nhật ký trình cài đặt ghi cho bản cài này ({1}), nên có lẽ một chương trình khác đã ghi nó. Trình cài đặt không thay đổi gì. Hãy xoá khoá đó rồi chạy lại trình cài đặt.`
  !insertmacro TEXT journal.strayChange `Không làm theo nhật ký trong sổ đăng ký (khoá Software\TarselOduvan\Setup): nó ghi một thay đổi ở {1}, không phải tệp, lối tắt hay thư mục của Tarsel Oduvan, nên có lẽ một chương trình khác đã ghi nó. Trình cài đặt không thay đổi gì. Hãy xoá khoá đó rồi chạy lại trình cài đặt.`
  !insertmacro TEXT journal.elevated `Một lần chạy trước của trình cài đặt cho riêng tài khoản này còn dở, và nhật ký của nó ghi thay đổi trong thư mục {1}, thuộc tài khoản {2}. Trình cài đặt đang chạy bằng quyền quản trị nên không làm theo nhật ký ấy, vì các chương trình khác của tài khoản này cũng ghi được nó. Hãy chạy trình cài đặt một lần không bằng quyền quản trị để nó hoàn tất, rồi chạy lại.`
  !insertmacro TEXT owner.unreadable `(không đọc được)`
  ; The uninstaller.
  !insertmacro TEXT uninstall.nothingInstalled `Trình gỡ cài đặt này thuộc thư mục {1}, nhưng máy không có bản Tarsel Oduvan nào được cài, nên không gỡ gì cả.`
  !insertmacro TEXT uninstall.otherInstall `Trình gỡ cài đặt này thuộc thư mục {1}, không phải bản Tarsel Oduvan đã cài trong {2}, nên không gỡ gì cả. Hãy gỡ game trong Cài đặt > Ứng dụng.`
  !insertmacro TEXT uninstall.notInItsFolder `Trình gỡ cài đặt này thuộc thư mục {1}, nhưng nó không nằm trong thư mục đó, nên không gỡ gì cả.`
  !insertmacro TEXT uninstall.rightsNeeded `Gỡ bản Tarsel Oduvan đã cài cho mọi người dùng cần quyền quản trị. Hãy chạy trình gỡ cài đặt bằng quyền quản trị (Run as administrator).`
  !insertmacro TEXT uninstall.elevatedFailed `Trình gỡ cài đặt chạy bằng quyền quản trị không gỡ được Tarsel Oduvan (mã {1}); máy vẫn như cũ.`
  !insertmacro TEXT uninstall.lastStepNotStarted `Đã gỡ Tarsel Oduvan, nhưng Windows không chạy được bước cuối (rundll32), nên {1} và thư mục của nó vẫn còn, tới khi Windows khởi động lại hay bạn đăng nhập lần tới, hoặc tới lần chạy sau của trình cài đặt.`
FunctionEnd
!macroend
