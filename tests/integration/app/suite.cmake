# Runs the real quillory binary; the tray test plays a status-notifier host over Qt D-Bus.
set(SUITE_LIBS quillory_desktop_qt)
