; Shortcuts: what a .lnk file opens, as the shell reads it.

!macro SHORTCUT_FUNCTIONS un
; The path of the program the shortcut on the stack opens, or "" when it
; does not exist or cannot be read. The path comes from the link's item
; list, which is what the shell starts; GetPath would answer from the link's
; ANSI copy of it on some systems, which cannot hold every user's name.
Function ${un}shortcutTarget
  Exch $0 ; the shortcut
  Push $1 ; IShellLinkW
  Push $2 ; IPersistFile
  Push $3
  Push $4 ; the answer
  StrCpy $4 ""
  ${If} ${FileExists} $0
    System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r3'
    ${If} $3 = 0
      ; IUnknown::QueryInterface for IPersistFile.
      System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r3'
      ${If} $3 = 0
        ; IPersistFile::Load, then IShellLinkW::GetIDList.
        System::Call '$2->5(w r0, i 0) i .r3'
        ${If} $3 = 0
          System::Call '$1->4(*p .r0) i .r3'
          ${If} $3 = 0
            System::Call 'shell32::SHGetPathFromIDListW(p r0, w .r4)'
            System::Call 'ole32::CoTaskMemFree(p r0)'
          ${EndIf}
        ${EndIf}
        System::Call '$2->2()'
      ${EndIf}
      System::Call '$1->2()'
    ${EndIf}
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Deletes the shortcut on the stack when it opens this install's game, and
; only then: a shortcut of the same name may be the player's own, or another
; install's.
Function ${un}deleteShortcutToGame
  Exch $0
  Push $1
  Push $0
  Call ${un}shortcutTarget
  Pop $1
  ${If} $1 == "$INSTDIR\${EXE}"
    Delete $0
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
