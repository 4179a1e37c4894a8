#!/usr/bin/env bash
# A capture on a real batch scheduler: starts a one-machine Slurm cluster (munged, slurmctld and
# slurmd on localhost, every file of it in a temporary folder, the daemons stopped at the end),
# submits a short capture of the tests' small content as a job array of segments
# (kavrios-capture --segment K/N) and its join (--join N) as a job that depends on the array, and
# checks that the result equals what the local --jobs N records, frame for frame and sample for
# sample. Skips, saying why, only where a cluster cannot start (not root, Slurm or munge missing,
# a daemon that does not come up).
#   bash tests/extra/slurm.sh ROOT JOBS
set -u
. "$(dirname "$0")/lib/stage.sh"
build="$root/build"
segments=3

skip() {
    echo "slurm: skipped: $*"
    exit 0
}
[ "$(id -u)" = 0 ] || skip "the cluster's daemons need root"
for program in munged slurmctld slurmd sbatch squeue scancel; do
    command -v $program >/dev/null 2>&1 || skip "$program is not installed (Debian: slurmctld slurmd slurm-client munge)"
done

[ -f "$build/CMakeCache.txt" ] || stage_configure "$build" || exit 1
cmake --build "$build" -j "$jobs" --target kavrios-capture demo_test_content || exit 1

work=$(mktemp -d /tmp/kavrios-slurm-XXXXXX)
chmod 755 "$work"
cluster=$work/cluster
mkdir -p "$cluster"/{munge,spool,state,log} "$work/content"
chmod 700 "$cluster/munge"
pids=()

stop_cluster() {
    [ -n "${SLURM_CONF:-}" ] && scancel --quiet --user=root >/dev/null 2>&1
    local f pid
    for f in "$cluster/slurmd.pid" "$cluster/slurmctld.pid" "$cluster/munge/munged.pid"; do
        [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null
    done
    # Wait (bounded) for them to go, then make sure.
    for _ in $(seq 50); do
        local alive=0
        for f in "$cluster/slurmd.pid" "$cluster/slurmctld.pid" "$cluster/munge/munged.pid"; do
            [ -s "$f" ] && kill -0 "$(cat "$f")" 2>/dev/null && alive=1
        done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    for f in "$cluster/slurmd.pid" "$cluster/slurmctld.pid" "$cluster/munge/munged.pid"; do
        [ -s "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null
    done
}
trap 'stop_cluster; rm -rf "$work"' EXIT

# A free TCP port on the loopback address.
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo $port; return; }
    done
    echo 0
}

# munge: a key of its own and a socket in the temporary folder.
dd if=/dev/urandom of="$cluster/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$cluster/munge/munge.key"
munged --force --socket="$cluster/munge/socket" --key-file="$cluster/munge/munge.key" \
    --pid-file="$cluster/munge/munged.pid" --log-file="$cluster/log/munged.log" \
    --seed-file="$cluster/munge/seed" || skip "munged does not start: $(tail -1 "$cluster/log/munged.log" 2>/dev/null)"

cpus=$(nproc)
memory=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 2048))
cat >"$cluster/slurm.conf" <<EOF
ClusterName=kavrios-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=capture Nodes=localhost Default=YES MaxTime=30 State=UP
EOF
export SLURM_CONF=$cluster/slurm.conf
slurmctld -i -f "$SLURM_CONF" || skip "slurmctld does not start: $(tail -3 "$cluster/log/slurmctld.log" 2>/dev/null)"
slurmd -N localhost -f "$SLURM_CONF" || skip "slurmd does not start: $(tail -3 "$cluster/log/slurmd.log" 2>/dev/null)"
up=0
for _ in $(seq 100); do
    sinfo -h -o %t 2>/dev/null | grep -qE '^idle' && { up=1; break; }
    sleep 0.2
done
[ $up = 1 ] || skip "the node never became idle: $(sinfo 2>&1 | tail -1); $(tail -2 "$cluster/log/slurmctld.log")"
echo "slurm: a one-machine cluster is up ($cpus CPUs)"

"$build/tests/demo/demo_test_content" "$work/content" || exit 1
capture=$build/tools/kavrios-capture
# Across the start of the particle fountain, losslessly, so frames compare exactly.
options=(--size 320x180 --fps 30 --from 2600 --to 2640 --lossless)
(cd "$work/content" && timeout 300 "$capture" "${options[@]}" --jobs $segments -o "$work/local.mkv") ||
    { echo "slurm: the local --jobs $segments capture failed"; exit 1; }

# The array and the join, as the README shows them.
quoted=$(printf '%q ' "$capture" "${options[@]}")
array=$(sbatch --parsable --array=0-$((segments - 1)) --cpus-per-task=2 --chdir="$work/content" \
    --output="$work/segment-%a.log" --wrap "$quoted --segment \$SLURM_ARRAY_TASK_ID/$segments -o $work/batch.mkv") ||
    { echo "slurm: sbatch of the array failed"; exit 1; }
timeout 300 sbatch --wait --parsable --dependency=afterok:"$array" --kill-on-invalid-dep=yes --chdir="$work/content" \
    --output="$work/join.log" --wrap "$quoted --join $segments -o $work/batch.mkv" >/dev/null
status=$?
if [ $status != 0 ]; then
    echo "slurm: the join job ended with $status"
    cat "$work"/segment-*.log "$work/join.log" 2>/dev/null | tail -20
    exit 1
fi

# Frame for frame and sample for sample: the streams' checksums, without the containers' times.
sums() { ffmpeg -nostdin -hide_banner -loglevel error -i "$1" -map 0 -f framemd5 - | grep -v '^#' | awk -F, '{print $1, $NF}'; }
if ! diff <(sums "$work/local.mkv") <(sums "$work/batch.mkv") >"$work/diff.txt"; then
    echo "slurm: the batch capture differs from the local one:"
    head -5 "$work/diff.txt"
    exit 1
fi
frames=$(sums "$work/batch.mkv" | awk '$1 == 0' | wc -l)
[ "$frames" -gt 0 ] || { echo "slurm: the batch capture has no frames"; exit 1; }
[ ! -e "$work/.batch.mkv.partial" ] || { echo "slurm: the join left the partial folder"; exit 1; }
echo "slurm: $segments array tasks and a dependent join gave the local --jobs capture's $frames frames and its sound"
