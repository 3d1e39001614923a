// The floor a run's cost is measured against: a program built as tablecopy is, that only exits.
int main() {}
