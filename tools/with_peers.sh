#!/usr/bin/env bash
# Runs a command beside the app's local peers, started from one build tree: the backend, the chat
# service and the camera cloud simulators and nginx-rtmp with a publishing ffmpeg. Every peer
# takes a free loopback port; the app's settings (APP_SETTING_* variables) point at them, so
# runs of several people on one machine never meet. The peers end with the command, whose exit
# code is this script's.
#
#   tools/with_peers.sh BUILD_DIR [--without-chat-service] [--budget SECONDS] -- COMMAND...
#
# --budget ends the command (exit code 124) when it runs longer; without it the command runs
# until it ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '8p' "$0" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$1
shift
with_chat=1 budget=0
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
        --without-chat-service) with_chat=0 ;;
        --budget) budget=$2; shift ;;
        *) usage ;;
    esac
    shift
done
[ "${1:-}" = -- ] || usage
shift
[ $# -ge 1 ] || usage

seed=Testing/BackendSim/seed/demo.json
logs=$(mktemp -d)
pids=()
trap 'kill ${pids[*]:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$logs"' EXIT

# start_peer <name> <text its ready line holds> <argv...>: starts it and waits (bounded) for that
# line, which names the port it took; prints the line. False when it ended or never got ready.
start_peer() {
    local name=$1 ready=$2
    shift 2
    "$@" >"$logs/$name" 2>&1 &
    pids+=($!)
    local pid=$!
    for _ in $(seq 300); do
        if grep -q -- "$ready" "$logs/$name"; then
            grep -- "$ready" "$logs/$name"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$logs/$name" >&2
    echo "with_peers: $name did not start" >&2
    return 1
}

# after <text> <file>: what follows the text on the file's line that holds it.
after() { sed -n "s|.*$1||p" "$2" | head -n 1; }

start_peer backend 'serving ' "$build/Testing/BackendSim/backend-sim" --port 0 --seed "$seed"
backend=$(after 'serving http://' "$logs/backend" | cut -d' ' -f1)
echo "with_peers: backend simulator at http://$backend (make an action fail: POST /sim/faults)"
export APP_SETTING_BACKEND_DEFAULTSERVERIP=$backend
export APP_SETTING_APP_MAKERSITE="http://$backend/site/"

if [ $with_chat -eq 1 ]; then
    # The seed's accounts in the chat service: "velto_" + user id, the user id as password.
    users=()
    for id in $(python3 -c 'import json, sys
for a in json.load(open(sys.argv[1]))["accounts"]: print(a["user_id"])' "$seed"); do
        users+=(--user "velto_$id:$id")
    done
    # A chat group per class of the seed: "<school>-<class>", owned by its first teacher, with
    # the class's other people and the school's heads as members.
    groups=()
    while IFS= read -r group; do groups+=(--group "$group"); done < <(python3 -c 'import json, sys
seed = json.load(open(sys.argv[1]))
accounts = seed["accounts"]
for c in seed["classes"]:
    people = [a for a in accounts if a["class_id"] == c["id"] and a["power"] in ("0", "1")]
    teachers = [a for a in people if a["power"] == "1"]
    if not teachers:
        continue
    heads = [a for a in accounts if a["power"] == "2" and a["school_id"] == c["school_id"]]
    school = next((a["school_name"] for a in people if a.get("school_name")), "")
    members = [a for a in people + heads if a is not teachers[0]]
    print("class%s:%s-%s:velto_%s:%s" % (c["id"], school, c["class_name"], teachers[0]["user_id"],
                                      ",".join("velto_" + a["user_id"] for a in members)))' "$seed")
    # A class's teachers and its children's parents start as friends.
    contacts=()
    for pair in $(python3 -c 'import json, sys
accounts = json.load(open(sys.argv[1]))["accounts"]
for t in accounts:
    for p in accounts:
        if t["power"] == "1" and p["power"] == "0" and t["class_id"] == p["class_id"]:
            print("velto_%s:velto_%s" % (t["user_id"], p["user_id"]))' "$seed"); do
        contacts+=(--contact "$pair")
    done
    start_peer chat 'trust store ' "$build/Testing/ChatServiceSim/chat-service-sim" --port 0 --xmpp-port 0 "${users[@]}" \
        "${groups[@]}" "${contacts[@]}" --rooms Testing/ChatServiceSim/seed/rooms.json \
        --robots Testing/ChatServiceSim/seed/robots.json
    rest=$(after 'REST on http://' "$logs/chat" | cut -d' ' -f1)
    xmpp=$(after 'XMPP on ' "$logs/chat" | cut -d' ' -f1)
    export APP_SETTING_CHAT_DNSURL="http://$rest/config/hosts"
    export APP_SETTING_CHAT_DEFAULTHOSTS="{\"rest\":[{\"protocol\":\"http\",\"domain\":\"127.0.0.1\",\"ip\":\"127.0.0.1\",\"port\":${rest#*:}}],\
\"im\":[{\"protocol\":\"tcp\",\"domain\":\"127.0.0.1\",\"ip\":\"127.0.0.1\",\"port\":${xmpp#*:}}]}"
    export APP_SETTING_CHAT_XMPP_TRUSTSTOREFILE=$(after ', trust store ' "$logs/chat")
fi

# The classroom cameras: nginx-rtmp with a generated live stream, and the camera cloud that hands
# out its address, over HTTPS with an authority the app is told to trust.
rtmp_base=rtmp://127.0.0.1:1935/live
if start_peer live ', base ' "$build/Testing/LivePeers/live-peers"; then
    rtmp_base=$(after ', base ' "$logs/live")
else
    echo "with_peers: no live stream (nginx with its RTMP module and ffmpeg are needed)" >&2
fi
start_peer cloud 'trust store ' "$build/Testing/CameraCloudSim/camera-cloud-sim" --port 0 \
    --seed Testing/CameraCloudSim/seed/cameras.json --rtmp "$rtmp_base"
cloud=$(after 'HTTPS on ' "$logs/cloud" | cut -d',' -f1)
export APP_SETTING_CAMERACLOUD_DEVICEHOST=$cloud
export APP_SETTING_CAMERACLOUD_ACCOUNTHOST=$cloud
export APP_SETTING_CAMERACLOUD_CABUNDLEPATH=$(after ', trust store ' "$logs/cloud")

status=0
if [ "$budget" != 0 ]; then
    # In the foreground: the command stays in this script's process group, so whoever ends the
    # group (a test's clean-up, Ctrl-C) ends the command too.
    timeout --foreground --kill-after=10 "$budget" "$@" || status=$?
else
    "$@" || status=$?
fi
exit $status
