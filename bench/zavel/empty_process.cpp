// A process that loads nothing and does nothing: the floor of a process start on this machine.
int main() { return 0; }
