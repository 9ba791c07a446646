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

; Deletes the shortcut on the stack (below) when it opens the program on
; top, and only then: a shortcut of the same name may be the player's own,
; or another install's.
Function ${un}deleteShortcutTo
  Exch $0 ; the program
  Exch
  Exch $1 ; the shortcut
  Push $2
  Push $1
  Call ${un}shortcutTarget
  Push $0
  Call ${un}samePath
  Pop $2
  ${IfThen} $2 = 1 ${|} Delete $1 ${|}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Deletes the shortcut on the stack when it opens this install's game.
Function ${un}deleteShortcutToGame
  Push "$INSTDIR\${EXE}"
  Call ${un}deleteShortcutTo
FunctionEnd
!macroend

; What setup may do with the shortcut on the stack: "missing" (make it),
; "ours" (it opens this install's game: keep it as it is, with whatever
; arguments, working folder and icon the player gave it), "stale" (it opens
; the game of the dead install this one replaces: replace it), or "other"
; (it opens something else, or cannot be read: leave it alone).
Function shortcutState
  Exch $0
  Push $1
  ${IfNot} ${FileExists} $0
    StrCpy $0 missing
  ${Else}
    Push $0
    Call shortcutTarget
    Pop $0
    Push $0
    Push "$INSTDIR\${EXE}"
    Call samePath
    Pop $1
    ${If} $1 = 1
      StrCpy $0 ours
    ${ElseIf} $ReplacedGame != ""
      Push $0
      Push $ReplacedGame
      Call samePath
      Pop $1
      ${If} $1 = 1
        StrCpy $0 stale
      ${Else}
        StrCpy $0 other
      ${EndIf}
    ${Else}
      StrCpy $0 other
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
