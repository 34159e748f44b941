// Entry point: wiring of the platform implementations into the core. Start-up lands here.
int main() { return 0; }
