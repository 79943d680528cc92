// What /proc tells of a program's processes: the program and its direct children (WebKit's web
// and network processes), their CPU time and their memory.
import { readFileSync, readdirSync } from 'node:fs';

/** Clock ticks per second of /proc/PID/stat on Linux. */
export const HZ = 100;

/** The process `pid` and its direct children: [{pid, name}], the process itself first. */
export function processes(pid) {
  const children = readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try { return readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(pid); } catch { return false; }
  });
  const name = (p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim();
  return [String(pid), ...children].map((p) => ({ pid: p, name: name(p) }));
}
/** User and system CPU time of a process so far, in clock ticks. */
export function cpuTicks(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime
}
/** Resident and proportional memory of a process, in MiB. */
export function memory(pid) {
  const rss = Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
  const pss = Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
  return { rss: rss / 1024, pss: pss / 1024 };  // MiB
}
