# Shared by the *_vs_peers.sh scripts (sourced, not run): a scratch folder, ImageMagick's resource
# limits raised for the peers, and a timer that checks each command's exit status.
#
#   peer_setup             makes $WORK (removed on exit), writes an ImageMagick policy with raised limits
#                          into it and sets LIMITS for convert's command line
#   peer_time LABEL CMD... runs CMD once and prints LABEL with its seconds; a command that fails prints
#                          FAILED with its exit status and the end of its error output, and makes the
#                          script's final status non-zero (see peer_finish)
#   peer_finish            exits non-zero when any timed command failed
#
# The filter and colour scripts time each peer operation against its copy in alternating pairs with
# bench/peer_pairs.py, which checks exit statuses the same way.

PEER_FAILURES=0

peer_setup() {
  WORK="$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
  # Debian's policy caps memory, map, disk and area below what a 24 MP picture needs, and -limit on the
  # command line cannot go above a policy's cap; a policy of our own, read first, raises the caps.
  mkdir -p "$WORK/magick"
  cat >"$WORK/magick/policy.xml" <<'POLICY'
<?xml version="1.0" encoding="UTF-8"?>
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
POLICY
  export MAGICK_CONFIGURE_PATH="$WORK/magick"
  LIMITS=(-limit memory 16GiB -limit map 16GiB -limit disk 16GiB)
}

peer_time() {
  local label="$1"
  shift
  local s e status=0
  s=$(date +%s.%N)
  "$@" >/dev/null 2>"$WORK/peer.err" || status=$?
  e=$(date +%s.%N)
  if [ "$status" -ne 0 ]; then
    printf "%-35s FAILED (exit %d): %s\n" "$label" "$status" "$(tail -c 300 "$WORK/peer.err" | tr '\n' ' ')"
    PEER_FAILURES=$((PEER_FAILURES + 1))
    return 0
  fi
  printf "%-35s %s\n" "$label" "$(echo "$e - $s" | bc)"
}

peer_finish() {
  if [ "$PEER_FAILURES" -ne 0 ]; then
    echo "$PEER_FAILURES peer command(s) failed; their rows time nothing" >&2
    exit 1
  fi
}
