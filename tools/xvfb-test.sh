#!/usr/bin/env bash
# Runs one GL test program under its own Xvfb server with Mesa's software
# renderer.
set -eu
export QT_XCB_GL_INTEGRATION=xcb_glx
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
