#!/usr/bin/python3
"""A Qt 5 text editor window for the typing tests and benchmark.

Writes everything it holds to OUT whenever that changes (first once it is ready: focused, or
shown when it is to stay unfocused), and can take a while over every key event as a busy
application does.
"""
import argparse
import os
import sys
import time

from PyQt5.QtCore import QTimer
from PyQt5.QtWidgets import QApplication, QPlainTextEdit


class Editor(QPlainTextEdit):
    def __init__(self, out, lag):
        super().__init__()
        self.out = out
        self.lag = lag
        self.saving = QTimer(self)
        self.saving.setSingleShot(True)
        self.saving.timeout.connect(self.save)
        self.textChanged.connect(lambda: self.saving.isActive() or self.saving.start(5))

    def save(self):
        # Whole or not at all for the reader: written aside, then moved in place.
        aside = self.out + ".part"
        with open(aside, "w", encoding="utf-8") as file:
            file.write(self.toPlainText())
        os.replace(aside, self.out)

    def keyPressEvent(self, event):
        time.sleep(self.lag)
        super().keyPressEvent(event)

    def keyReleaseEvent(self, event):
        time.sleep(self.lag)
        super().keyReleaseEvent(event)

    def focusInEvent(self, event):
        super().focusInEvent(event)
        if not os.path.exists(self.out):
            self.save()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--lag-ms", type=float, default=0)
    parser.add_argument("--unfocused", action="store_true")
    parser.add_argument("--geometry", default="0,0,400,300")
    options = parser.parse_args()
    application = QApplication(sys.argv[:1])
    editor = Editor(options.out, options.lag_ms / 1000)
    editor.setGeometry(*(int(value) for value in options.geometry.split(",")))
    editor.show()
    if options.unfocused:
        editor.save()
    else:
        # Without a window manager the focus is given only to a window that is already mapped.
        activating = QTimer(editor)
        activating.timeout.connect(
            lambda: editor.isActiveWindow() and editor.hasFocus() or editor.activateWindow())
        activating.start(100)
    application.exec_()


if __name__ == "__main__":
    main()
