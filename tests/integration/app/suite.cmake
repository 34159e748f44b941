# Runs the real quillory binary; the tray tests play a status-notifier host over Qt D-Bus and
# store the Groq key in the rig's Secret Service.
set(SUITE_LIBS quillory_platform quillory_desktop_qt)
