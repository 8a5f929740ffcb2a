// The score page; its functions are filled in with the score viewer.
window.melodriftReady = true;
