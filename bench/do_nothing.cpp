// The benchmark's yardstick for start-up: a C++ program that does nothing,
// compiled and linked as quillon is, so that what one run of quillon takes
// beyond it is quillon's own work.
int main() { return 0; }
