// The yardstick of the benchmark: a statically linked program that does
// nothing, so that its run costs what a process itself costs.
int main() { return 0; }
