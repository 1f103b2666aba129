#!/usr/bin/env bash
# Scale-out of the conversion server: one `xthost --serve` serves one client
# at a time, so more throughput comes from more server processes behind a TCP
# load balancer. This starts 1, 2 and 4 servers on loopback (each with its
# own application, temporary and registry folders) behind HAProxy in TCP mode
# with the health check of docs/scale-out.md, drives the same number of
# socket export jobs through each set from several clients at once, and
# prints jobs per second beside one server reached without HAProxy and one
# behind it. A last run kills one of two servers halfway through: the check
# takes it out and every job still finishes (the jobs its death broke are run
# again by the client). Exits non-zero when a job could not be finished.
#   bench/scale_out/scale_out.sh [BUILD_DIR]      (default build-bench, a Release build)
# Environment: JOBS (default 400), CLIENTS_PER_SERVER (default 2), BASE_PORT
# (default 18300), KEEP=1 (keeps the work folder with the servers' output).
# Installs haproxy (Debian's package) when it is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-bench}")
jobs=${JOBS:-400}
per_server=${CLIENTS_PER_SERVER:-2}
base=${BASE_PORT:-18300}
front=$((base + 99))

if ! command -v haproxy >/dev/null 2>&1; then
  apt-get install -y haproxy >/dev/null
fi
for tool in "$build/bin/xthost" "$build/app/XTensions/Durno.xnt" "$build/bench/scale_out/scale_out_client"; do
  if [ ! -e "$tool" ]; then
    echo "scale_out: $tool is missing; build it first:" >&2
    echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target xthost Durno scale_out_client" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/scale-out-XXXXXX")
servers=()
proxy=""
cleanup() {
  for pid in "${servers[@]}" $proxy; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

project="$work/doc.qxp"
cp samples/two-layouts.qxp "$project"

# Starts server number $1 on port base+$1; its pid goes to `servers`.
start_server() {
  local n=$1 port=$((base + $1)) dir="$work/server$1"
  mkdir -p "$dir/app/XTensions" "$dir/tmp" "$dir/registry" "$dir/run"
  ln -sf "$build/app/XTensions/Durno.xnt" "$dir/app/XTensions/Durno.xnt"
  # The options file takes Windows paths: Z: is the root of the file system.
  printf '[Server]\nserverMode=True\nsocketTransferMode=True\nlistenPort=%s\n[Path]\nTemporaryPath=Z:%s\n' \
    "$port" "${dir//\//\\}\\tmp" >"$dir/app/XTensions/durno.ini"
  # The server's traces go to standard error: kept out of the figures.
  (cd "$dir/run" && TMPDIR="$dir/tmp" XT_REGISTRY="$dir/registry" \
    exec "$build/bin/xthost" --app "$dir/app" --listen "127.0.0.1" --serve >"$dir/server.log" 2>&1) &
  servers+=($!)
  # Up once it answers.
  for _ in $(seq 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "scale_out: server $n did not come up" >&2
  exit 1
}

stop_servers() {
  for pid in "${servers[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  # (bash's notice of the server that was killed stays out of the report)
  { for pid in "${servers[@]}"; do wait "$pid" || true; done; } 2>/dev/null
  servers=()
}

# The HAProxy configuration for servers 1..$1 (docs/scale-out.md explains it).
write_proxy_config() {
  local count=$1
  cat >"$work/haproxy.cfg" <<EOF
global
    maxconn 4096
defaults
    mode tcp
    timeout connect 5s
    timeout client 120s
    timeout server 120s
    timeout queue 120s
    timeout check 60s
    retries 3
    option redispatch
frontend durno
    bind 127.0.0.1:$front
    default_backend durno_servers
backend durno_servers
    balance leastconn
    option tcp-check
    tcp-check connect
    tcp-check send quietharborlamp\n
    tcp-check expect string password\ ok
    tcp-check send serveralive\n
    tcp-check expect string server\ alive\ v2
    tcp-check send quit\n
    default-server inter 1s fall 2 rise 1 maxconn 1
EOF
  for n in $(seq "$count"); do
    echo "    server s$n 127.0.0.1:$((base + n)) check" >>"$work/haproxy.cfg"
  done
}

start_proxy() {
  write_proxy_config "$1"
  haproxy -q -f "$work/haproxy.cfg" &
  proxy=$!
  for _ in $(seq 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$front") 2>/dev/null; then sleep 1.5; return 0; fi
    sleep 0.05
  done
  echo "scale_out: haproxy did not come up" >&2
  exit 1
}

stop_proxy() {
  kill "$proxy" 2>/dev/null || true
  wait "$proxy" 2>/dev/null || true
  proxy=""
}

client() {
  "$build/bench/scale_out/scale_out_client" "$1" "$jobs" "$2" "$project"
}

rate() { sed -n 's/.*jobs_per_s=\([0-9.]*\).*/\1/p' <<<"$1"; }

echo "scale_out: $jobs socket export jobs per run, $(nproc) cores"
start_server 1
direct=$(client $((base + 1)) "$per_server")
stop_servers
reference=$(rate "$direct")
printf '%-28s %s\n' "1 server, no HAProxy:" "$direct"

behind=""
for count in 1 2 4; do
  for n in $(seq "$count"); do start_server "$n"; done
  start_proxy "$count"
  result=$(client "$front" $((count * per_server)))
  stop_proxy
  stop_servers
  [ -n "$behind" ] || behind=$(rate "$result")
  ratios=$(awk -v a="$(rate "$result")" -v b="$reference" -v c="$behind" \
    'BEGIN { printf "%.2f x one server without HAProxy, %.2f x one behind it", a / b, a / c }')
  printf '%-28s %s  (%s)\n' "$count server(s) behind HAProxy:" "$result" "$ratios"
done

# One of two servers dies halfway through: the check takes it out, the client runs
# the broken jobs again, and every job finishes.
start_server 1
start_server 2
start_proxy 2
victim=${servers[1]}
# About halfway: two servers take about half the time one took.
delay=$(awk -v j="$jobs" -v r="$reference" 'BEGIN { printf "%.2f", j / r / 4 }')
(sleep "$delay" && kill -KILL "$victim" 2>/dev/null) &
killer=$!
status=0
# (bash tells of the killed server when it hears of it: not in the report)
{
  result=$(client "$front" $((2 * per_server))) || status=1
  wait "$killer" || true
  wait "$victim" || true
} 2>/dev/null
stop_proxy
stop_servers
printf '%-28s %s\n' "2 servers, one killed:" "$result"
[ "$status" -eq 0 ] || echo "scale_out: jobs were left unfinished after a server died" >&2
exit "$status"
