#!/usr/bin/env bash
# A copy of the bundle in another folder, started through a symlink, runs the page that its
# own web folder holds: that page closes the host through the bridge, so a prompt exit proves
# it ran and could reach the bridge.
set -euo pipefail
executable=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$executable")" "$work/copy"
cat > "$work/copy/web/app.html" <<'PAGE'
<!doctype html>
<script>
  if (AndroidApp.platform() === 'mac' && window.VELTO_TAB === undefined) AndroidApp.exit();
</script>
PAGE
mkdir "$work/bin"
# Control: with a page that stays, the host keeps running, so an exit below comes from the page.
cp "$work/copy/web/app.html" "$work/exit.html"
echo '<!doctype html><p>stays</p>' > "$work/copy/web/app.html"
status=0
timeout 5 "$work/copy/$(basename "$executable")" || status=$?
if [[ $status -ne 124 ]]; then
  echo "host with a page that stays ended by itself (status $status)" >&2
  exit 1
fi
cp "$work/exit.html" "$work/copy/web/app.html"
ln -s "$work/copy/$(basename "$executable")" "$work/bin/velto"
if timeout 60 "$work/bin/velto"; then
  echo "relocated bundle ran its own page"
else
  echo "relocated bundle did not exit through its page (status $?)" >&2
  exit 1
fi
