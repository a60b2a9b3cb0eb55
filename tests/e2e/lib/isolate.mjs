// Runs the program in a private mount namespace where test files stand in for system files
// (a certificate bundle, a hosts file, a scanner database), for the parts of the program that
// trust only the system: its own HTTP client and the scanner. Test runs only.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { programPath } from "./app.mjs";

/** True when a private mount namespace can be made here and `target` mounted over. */
export function canMountOver(target) {
  return fs.existsSync(target) &&
    spawnSync("unshare", ["-m", "--propagation", "private", "--", "sh", "-c", `mount --bind /dev/null ${target}`], { stdio: "ignore" }).status === 0;
}

/**
 * Writes a launcher into `folder` that mounts each stand-in over its system path and then runs
 * the program, and points VANTREL_BINARY at it. `binds`: [[system path, stand-in file], ...].
 * Returns the function that puts VANTREL_BINARY back.
 */
export function runIsolated(folder, binds) {
  const saved = process.env.VANTREL_BINARY;
  const program = programPath();
  const mounts = binds.map(([target], i) => `mount --bind "$${i + 1}" ${target}`).join(" && ");
  const args = binds.map(([, file]) => `"${file}"`).join(" ");
  const launcher = path.join(folder, "vantrel-isolated.sh");
  fs.writeFileSync(launcher, `#!/bin/sh
exec unshare -m --propagation private -- sh -c '${mounts} && shift ${binds.length} && exec "$@"' sh ${args} "${program}"
`, { mode: 0o755 });
  process.env.VANTREL_BINARY = launcher;
  return () => {
    if (saved === undefined) delete process.env.VANTREL_BINARY;
    else process.env.VANTREL_BINARY = saved;
  };
}
