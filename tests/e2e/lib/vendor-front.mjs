// The vendor origin is https: a TLS front on loopback for the stand-in vendor service, with the
// engine told to map the vendor's name (and any other given names) there and to accept the
// test certificate (test flags only).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { ENGINE_FLAGS } from "./app.mjs";
import { FAVICON_SERVICE } from "../../../web/src/browser/state.js";

export const VENDOR_HOST = "vantrel.app"; // the build's vendor origin
// The favicon service the panel draws icons from: mapped to the front too, so no icon request leaves the machine.
export const FAVICON_HOST = new URL(FAVICON_SERVICE).hostname;

/** `handle` serves in the vendor's place (it may hand requests on to vendor.handle); `cert` is the certificate's file. */
export async function startVendorFront(vendor, { handle = vendor.handle } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-vendor-"));
  const key = path.join(dir, "key.pem");
  const cert = path.join(dir, "cert.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", key, "-out", cert, "-days", "1", "-subj", `/CN=${VENDOR_HOST}`,
    "-addext", `subjectAltName=DNS:${VENDOR_HOST}`], { stdio: "ignore" });
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, handle);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { port: server.address().port, cert, close: () => { server.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

/** Engine flags sending the vendor's name (and `hosts`) to the front. */
export function vendorEnv(front, hosts = []) {
  const rules = [VENDOR_HOST, ...hosts].map((host) => `MAP ${host} 127.0.0.1:${front.port}`).join(", ");
  return { QTWEBENGINE_CHROMIUM_FLAGS: `${ENGINE_FLAGS} --ignore-certificate-errors --host-resolver-rules="${rules}"` };
}
