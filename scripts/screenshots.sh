#!/usr/bin/env bash
# Saves a PNG of every window of the tool set into docs/screenshots/, drawn
# by the real window classes over sample projects in a temporary portable
# folder, on a virtual display (Xvfb), or on Qt's offscreen platform when
# Xvfb is missing or --offscreen is given. The sample's project report is
# rendered by headless Chromium (installed when missing), and the report of
# each project in resources/sample_projects is printed to PDF in German and
# Italian, with a picture of its pages side by side (pdftoppm).
#   scripts/screenshots.sh [--offscreen] [BUILD_DIR]   (default: build-screenshots)
# Environment: JOBS (parallel build jobs, default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

platform=xvfb
if [ "${1:-}" = "--offscreen" ]; then
  platform=offscreen
  shift
fi
build=${1:-build-screenshots}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
out=docs/screenshots
if [ "$platform" = xvfb ] && ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: using the offscreen platform"
  platform=offscreen
fi

SINTARO_WITH_SCREENSHOTS=1 scripts/install-deps.sh
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "error: chromium not found; it renders the report" >&2
  exit 1
fi
if ! command -v pdftoppm >/dev/null 2>&1; then
  echo "error: pdftoppm (poppler-utils) not found; it draws the printed report's pages" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DSINTARO_SCREENSHOTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target sintaro-screenshots sintaro-cli

# A private runtime folder, so that nothing of the caller's session is used.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/sintaro-screenshots.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.pdf "$out"/report.html
helper=("$build/bin/sintaro-screenshots" "$out")
if [ "$platform" = xvfb ]; then
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${helper[@]}"
else
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen "${helper[@]}"
fi
# The report page as a reader sees it: its first screen, and its process
# image (the same page with what comes before that section hidden, since a
# headless screenshot does not scroll). Only the local file is loaded; the
# browser's profile is thrown away.
sed 's|</head>|<style>body > *:not(#process-image, #process-image ~ *) { display: none; }</style></head>|' \
  "$out/report.html" >"$runtime/report-process-image.html"
for shot in "report:$out/report.html" "report-process-image:$runtime/report-process-image.html"; do
  name=${shot%%:*}
  page=$(realpath "${shot#*:}")
  rm -f "$out/$name.png"
  "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
    --user-data-dir="$runtime/chromium" --window-size=900,1100 --force-device-scale-factor=1 \
    --screenshot="$out/$name.png" "file://$page" >/dev/null 2>&1
  [ -s "$out/$name.png" ] || { echo "error: chromium made no picture of the report" >&2; exit 1; }
  echo "$out/$name.png"
done
rm -f "$out/report.html"

# The sample projects' reports as printed on A4, in the two languages with
# the longest texts: a PDF each (page numbers by the page's own footer, so
# the browser's header and footer are off) and a picture of its pages.
for project in resources/sample_projects/*/; do
  project=${project%/}
  slug=$(basename "$project" | tr 'A-Z ' 'a-z-')
  for language in Deutsch Italiano; do
    name=report-$slug-$(echo "$language" | tr 'A-Z' 'a-z')
    "$build/bin/sintaro-cli" report "$project" --output "$runtime/$name.html" \
      --language "resources/languages/$language.lng" >/dev/null
    "$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$runtime/chromium" \
      --no-pdf-header-footer --print-to-pdf="$out/$name.pdf" "file://$runtime/$name.html" >/dev/null 2>&1
    [ -s "$out/$name.pdf" ] || { echo "error: chromium printed no $name.pdf" >&2; exit 1; }
    echo "$out/$name.pdf"
    pdftoppm -r 40 -png "$out/$name.pdf" "$runtime/$name-page"
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime \
      "$build/bin/sintaro-screenshots" --sheet "$out/$name.png" "$runtime/$name-page"-*.png
  done
done
echo "Screenshots in $out/"
