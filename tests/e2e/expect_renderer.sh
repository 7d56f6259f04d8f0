#!/usr/bin/env bash
# usage: expect_renderer.sh COMMAND [ARGS...]
# Runs COMMAND once glxinfo shows that GL on this display is drawn by the
# renderer KELVO_GL_RENDERER names (softpipe, when GALLIUM_DRIVER asks for
# it): the program itself does not report its renderer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

renderer=$(glxinfo -B | sed -n 's/^OpenGL renderer string: //p')
[[ $renderer == *"$KELVO_GL_RENDERER"* ]] ||
  fail "the GL renderer is '$renderer', not $KELVO_GL_RENDERER"
note "GL renderer: $renderer"
exec "$@"
