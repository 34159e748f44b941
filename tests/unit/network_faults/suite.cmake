# Every cloud request against loopback servers that fail in each way a network can.
set(SUITE_LABELS faults)
