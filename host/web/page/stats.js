// What the page counts for its tests and the bench: timer wake-ups (and what they woke for),
// presents, key-downs, the moment of the first frame, each run's exit status and the screen wake
// lock's state.
export const stats = {
  wakeups: 0, // every timer's
  secondWakeups: 0, // of those, a wait's for the wall clock's next second (the clock text)
  deadlineWakeups: 0, // and a wait's for a deadline of the program's own
  presents: 0,
  keyDowns: 0,
  firstFrameMs: null,
  endings: [],
  screenLock: null,
};
