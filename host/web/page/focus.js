// The keyboard's holder, an application to screen readers (which then hand every key on):
// focused from the start and by any press on the page. The browser's own focusing on a mouse
// press (which would put the focus on the page's body, away from the holder) is kept from it.
// While the keys go elsewhere a sign says so. It is no text field: a focused one blinks its
// caret, a repaint twice a second, and opens a phone's keyboard.
const keyboard = document.getElementById('keyboard');
const unfocused = document.getElementById('unfocused');
function FocusKeyboard() {
  if (document.hasFocus() && document.activeElement === keyboard) return;
  window.focus();
  keyboard.focus({preventScroll: true});
}
function ShowFocus() {
  unfocused.hidden = document.hasFocus() && document.activeElement === keyboard;
}
keyboard.addEventListener('focus', ShowFocus);
keyboard.addEventListener('blur', ShowFocus);
addEventListener('focus', ShowFocus);
addEventListener('blur', ShowFocus);
addEventListener('pointerdown', FocusKeyboard);
addEventListener('mousedown', (event) => {
  event.preventDefault();
  FocusKeyboard();
});
FocusKeyboard();
ShowFocus();
