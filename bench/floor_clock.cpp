// The floor of the idle measurements: a clock that sleeps to the start of each wall-clock
// second and writes one character (the last digit of that second), nothing else. Whatever
// brunomel or tty-clock spend beyond this is the price of their drawing and their loops.
#include <time.h>
#include <unistd.h>

int main() {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec next{now.tv_sec + 1, 0};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
    const char digit = static_cast<char>('0' + next.tv_sec % 10);
    if (write(STDOUT_FILENO, &digit, 1) != 1) return 1;
  }
}
