// Entry point; the application object is wired in App/Linux.
int main() { return 0; }
