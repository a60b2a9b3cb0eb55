// Memory of a program and every process it started (engine zygotes, renderers, the GPU and
// network helpers), read from /proc. Proportional set size (PSS) divides each shared page
// among the processes that map it, so the sum over the tree counts every page once; summed
// RSS would count the engine's shared libraries once per process.
import fs from "node:fs";

/** The process and all its descendants, found through the parent field of /proc/<pid>/stat. */
export function processTree(root) {
  const childrenOf = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "latin1");
      // The command name may hold spaces and parentheses: the fields start after the last ")".
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!childrenOf.has(ppid)) childrenOf.set(ppid, []);
      childrenOf.get(ppid).push(Number(entry));
    } catch {
      // gone
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(childrenOf.get(all[i]) || []));
  return all;
}

/** PSS in bytes of one process, from smaps_rollup; 0 when it is gone. */
export function pssOf(pid) {
  try {
    const kb = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "latin1"));
    return kb ? Number(kb[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

/** { own, total, processes }: PSS of the process itself and summed over its whole tree. */
export function proportionalMemory(pid) {
  const tree = processTree(pid);
  let total = 0;
  let own = 0;
  for (const p of tree) {
    const pss = pssOf(p);
    total += pss;
    if (p === pid) own = pss;
  }
  return { own, total, processes: tree.length };
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const mib = (b) => (b / 1048576).toFixed(1);
