#!/usr/bin/env python3
"""A small Redfish BMC for tests: serves a DMTF mockup over HTTPS.

GET answers the mockup's index.json of the path (the service root and
/redfish without credentials, everything else with HTTP Basic credentials).
PATCH is accepted on the settings objects that the mockup's Bios resources
name in @Redfish.Settings: the body is checked like a BMC would (attribute
names known, value types matching), recorded as one JSON line
{"path": ..., "body": ...} in the record file and applied to the pending
settings, so a later GET of the settings object shows it; the Bios
resource keeps the values in force until a restart.

A Bios resource that names an AttributeRegistry finds it published when
registries/<name>.json beside this script holds it: the registry file
/redfish/v1/Registries/<name> joins the Registries collection and points
(Location Uri) to the registry at /redfish/v1/Registries/<name>/Registry,
as a BMC serves its own copy. Like a lenient BMC, PATCH does not check
values against it: a client must. The registry kept here leaves
UsbControl out, an attribute whose values nobody published.

The settings objects start as the mockup has them (the public rack-mount
mockup arrives with four settings staged for the next restart: a phone
number, the SATA mode, a boot device and turbo), or, with --staged, as the
values in force with the given ones on top ({} for nothing staged).

Every request is recorded as one line "<METHOD> <path> <credentials>" in
<workdir>/requests.log, credentials being "credentials" when it carried an
Authorization header and "-" when not, so a test can tell that nothing was
written (no PATCH, POST or DELETE) and that no credentials were sent.

POST of {"ResetType": ...} to a system's ComputerSystem.Reset target is
recorded as one JSON line {"path": ..., "body": ...} in <workdir>/resets.jsonl;
a restart of any kind then moves the pending settings into the Bios
resource and leaves the settings object with no attributes, as a BIOS
takes them at boot. With --restart-changes the first restart also puts the
given attribute values in force, asked for or not, as a BIOS does that
sets something back at its first start after an update.

A BMC that misbehaves is staged through <workdir>/faults.json, read again
for every request (paths without their trailing slash):
  "status":   {path: code}     answer code with a Redfish error body
  "garbage":  [path, ...]      answer 200 with a body that is not JSON
  "redirect": {path: url}      answer 302 with Location: url
  "links":    {path: {member: value}}  replace members of the answer
  "refuse":   {attribute: [value, ...]}  PATCH refuses these with 400
  "hold":     [path, ...]      touch <workdir>/held and answer only once
                               <workdir>/release exists (at most 60 s)
  "oversize": {path: bytes}    answer 200 with a JSON body of about that
                               many bytes, its length not announced (the
                               body ends when the connection closes)
  "oversize_announced": {path: bytes}  the same with its Content-Length
  "drip":     {path: seconds}  answer 200 with a small body sent one byte
                               per that many seconds (for at most 120 s)
  "values":   {attribute: [value, ...]}  the published attribute registry
                               lists these values for the attribute (Auto
                               and AUTO, say)
Every answer of these three records how many body bytes went out as one
line "<path> <bytes>" in <workdir>/sent.log.
A file <workdir>/reset, seen by the next request, puts the BMC back as it
started (nothing applied, restarted or pending beyond the mockup's own) and
is removed, so one simulator serves cases that must not see each other.
A second listener (--trap-port-file) on another port serves the same mockup
and records the Authorization header of every request it gets in
<trap-record>: credentials sent there have left the BMC's origin.
"""
import argparse
import base64
import glob
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PREFIX = "/redfish/v1"


def error_body(message_id, message):
    return {"error": {"code": "Base.1.15.0." + message_id, "message": message,
                      "@Message.ExtendedInfo": [{"MessageId": "Base.1.15.0." + message_id,
                                                 "Message": message}]}}


class Mockup:
    def __init__(self, root, staged=None, restart_changes=None):
        self.root = os.path.abspath(root)
        self.restart_changes = dict(restart_changes or {})
        self.restart_changes_due = bool(self.restart_changes)
        self.overrides = {}
        self.lock = threading.Lock()
        # settings object path -> path of the Bios resource it belongs to
        self.settings = {}
        for bios_file in glob.glob(os.path.join(self.root, "Systems", "*", "Bios", "index.json")):
            with open(bios_file) as f:
                bios = json.load(f)
            target = bios.get("@Redfish.Settings", {}).get("SettingsObject", {}).get("@odata.id")
            if target:
                self.settings[target.rstrip("/")] = bios["@odata.id"].rstrip("/")
            if bios.get("AttributeRegistry"):
                self.publish_registry(bios["AttributeRegistry"])
        if staged is not None:
            for settings_path, bios_path in self.settings.items():
                pending = self.get(settings_path)
                pending["Attributes"] = dict(self.get(bios_path)["Attributes"], **staged)
                self.overrides[settings_path] = pending
        self.initial = json.loads(json.dumps(self.overrides))

    def reset(self):
        self.overrides = json.loads(json.dumps(self.initial))
        self.restart_changes_due = bool(self.restart_changes)

    def publish_registry(self, name):
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "registries", name + ".json")
        if not os.path.isfile(path):
            return
        file_path = PREFIX + "/Registries/" + name
        if file_path in self.overrides:
            return
        with open(path) as f:
            self.overrides[file_path + "/Registry"] = json.load(f)
        self.overrides[file_path] = {
            "@odata.type": "#MessageRegistryFile.v1_1_5.MessageRegistryFile",
            "@odata.id": file_path, "Id": name, "Name": name + " Registry File",
            "Languages": ["en"], "Registry": name,
            "Location": [{"Language": "en", "Uri": file_path + "/Registry"}],
        }
        collection = self.get(PREFIX + "/Registries") or {
            "@odata.type": "#MessageRegistryFileCollection.MessageRegistryFileCollection",
            "@odata.id": PREFIX + "/Registries", "Name": "Registry File Collection", "Members": []}
        collection["Members"] = collection.get("Members", []) + [{"@odata.id": file_path}]
        collection["Members@odata.count"] = len(collection["Members"])
        self.overrides[PREFIX + "/Registries"] = collection

    # A restart: the BIOS takes the pending settings of the system.
    def restart(self, system):
        bios_path = system.rstrip("/") + "/Bios"
        for settings_path, owner in self.settings.items():
            if owner != bios_path:
                continue
            bios = self.get(bios_path)
            pending = self.get(settings_path)
            bios["Attributes"].update(pending.get("Attributes", {}))
            if self.restart_changes_due:
                bios["Attributes"].update(self.restart_changes)
            pending["Attributes"] = {}
            self.overrides[bios_path] = bios
            self.overrides[settings_path] = pending
        self.restart_changes_due = False

    def get(self, path):
        path = path.rstrip("/") or "/"
        if path in self.overrides:
            return self.overrides[path]
        if path == "/redfish":
            return {"v1": PREFIX + "/"}
        if path != PREFIX and not path.startswith(PREFIX + "/"):
            return None
        rel = path[len(PREFIX):].strip("/")
        if any(part in ("..", ".") for part in rel.split("/")):
            return None
        file = os.path.join(self.root, rel, "index.json")
        if not os.path.isfile(file):
            return None
        with open(file) as f:
            return json.load(f)


class Handler(BaseHTTPRequestHandler):
    server_version = "bmcsim"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body=None, headers=()):
        data = b"" if body is None else json.dumps(body).encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def path_only(self):
        return self.path.split("?", 1)[0]

    def faults(self):
        try:
            with open(os.path.join(self.server.workdir, "faults.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def trap(self):
        if not self.server.trap_record:
            with open(os.path.join(self.server.workdir, "requests.log"), "a") as f:
                f.write("%s %s %s\n" % (self.command, self.path,
                                        "credentials" if self.headers.get("Authorization") else "-"))
        if self.server.trap_record:
            with open(self.server.trap_record, "a") as f:
                f.write("%s %s %s\n" % (self.command, self.path,
                                        self.headers.get("Authorization", "-")))

    # Answers a staged fault for this request; True when one was answered.
    def fault(self):
        reset = os.path.join(self.server.workdir, "reset")
        with self.server.mockup.lock:
            if os.path.exists(reset):
                self.server.mockup.reset()
                os.unlink(reset)
        faults = self.faults()
        path = self.path_only().rstrip("/") or "/"
        if path in faults.get("hold", []):
            held = os.path.join(self.server.workdir, "held")
            release = os.path.join(self.server.workdir, "release")
            open(held, "a").close()
            deadline = time.monotonic() + 60
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.05)
        for key in ("oversize", "oversize_announced"):
            if path in faults.get(key, {}):
                self.flood(path, int(faults[key][path]), key == "oversize_announced")
                return True
        if path in faults.get("drip", {}):
            self.drip(path, float(faults["drip"][path]))
            return True
        if path in faults.get("status", {}):
            code = int(faults["status"][path])
            self.reply(code, error_body("InternalError", "staged HTTP %d" % code))
            return True
        if path in faults.get("garbage", []):
            data = b"<html><body>Service Unavailable</body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return True
        if path in faults.get("redirect", {}):
            self.reply(302, None, [("Location", faults["redirect"][path])])
            return True
        return False

    def record_sent(self, path, sent):
        with open(os.path.join(self.server.workdir, "sent.log"), "a") as f:
            f.write("%s %d\n" % (path, sent))

    # A body of `size` bytes, valid JSON once whole, written until the
    # client hangs up.
    def flood(self, path, size, announced):
        head, tail = b'{"Padding": "', b'"}'
        piece = b"x" * 65536
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if announced:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        sent = 0
        try:
            self.wfile.write(head)
            sent = len(head)
            while sent + len(tail) < size:
                chunk = piece[:size - len(tail) - sent]
                self.wfile.write(chunk)
                sent += len(chunk)
            self.wfile.write(tail)
            sent += len(tail)
        except (OSError, ssl.SSLError):
            pass
        self.record_sent(path, sent)

    # A small valid answer sent one byte at a time, `interval` seconds apart.
    def drip(self, path, interval):
        body = json.dumps({"@odata.id": path, "Note": "x" * 200}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        sent = 0
        give_up = time.monotonic() + 120
        try:
            while sent < len(body) and time.monotonic() < give_up:
                self.wfile.write(body[sent:sent + 1])
                self.wfile.flush()
                sent += 1
                time.sleep(interval)
        except (OSError, ssl.SSLError):
            pass
        self.close_connection = True
        self.record_sent(path, sent)

    def authorized(self):
        path = self.path_only().rstrip("/")
        if path in ("/redfish", PREFIX):
            return True
        expected = base64.b64encode(
            (self.server.user + ":" + self.server.password).encode()).decode()
        if self.headers.get("Authorization", "") == "Basic " + expected:
            return True
        self.reply(401, error_body("InsufficientPrivilege", "The credentials are not valid."),
                   [("WWW-Authenticate", 'Basic realm="bmcsim"')])
        return False

    def do_GET(self):
        self.trap()
        if not self.authorized() or self.fault():
            return
        body = self.server.mockup.get(self.path_only())
        if body is None:
            self.reply(404, error_body("ResourceMissingAtURI", "No resource at " + self.path_only()))
        else:
            links = self.faults().get("links", {}).get(self.path_only().rstrip("/") or "/")
            if links:
                body = dict(body, **links)
            values = self.faults().get("values", {})
            entries = body.get("RegistryEntries", {}).get("Attributes") if values else None
            if entries:
                body = json.loads(json.dumps(body))
                for entry in body["RegistryEntries"]["Attributes"]:
                    if entry.get("AttributeName") in values:
                        entry["Value"] = [{"ValueName": v, "ValueDisplayName": v}
                                          for v in values[entry["AttributeName"]]]
            self.reply(200, body)

    def do_PATCH(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length) if length > 0 else b""
        self.trap()
        if not self.authorized() or self.fault():
            return
        mockup = self.server.mockup
        path = self.path_only().rstrip("/")
        if path not in mockup.settings:
            self.reply(405, error_body("OperationNotAllowed", "PATCH is not allowed on " + path))
            return
        try:
            body = json.loads(raw.decode())
        except ValueError:
            self.reply(400, error_body("MalformedJSON", "The request body is not valid JSON."))
            return
        attributes = body.get("Attributes") if isinstance(body, dict) else None
        if not isinstance(attributes, dict) or set(body) != {"Attributes"}:
            self.reply(400, error_body("PropertyUnknown", "Only Attributes may be changed."))
            return
        current = mockup.get(mockup.settings[path])["Attributes"]
        refused = self.faults().get("refuse", {})
        for name, value in attributes.items():
            if value in refused.get(name, []):
                self.reply(400, error_body("PropertyValueNotInList",
                                           "The value %s for %s is not allowed." % (value, name)))
                return
            if name not in current:
                self.reply(400, error_body("PropertyUnknown", "The attribute %s is not known." % name))
                return
            if type(value) is not type(current[name]):
                self.reply(400, error_body("PropertyValueTypeError",
                                           "The value of %s has the wrong type." % name))
                return
        with open(self.server.record, "a") as f:
            f.write(json.dumps({"path": path, "body": body}) + "\n")
        pending = mockup.get(path)
        pending["Attributes"].update(attributes)
        mockup.overrides[path] = pending
        self.reply(200, pending)

    def refuse(self):
        if self.authorized():
            self.reply(405, error_body("OperationNotAllowed", "Method not allowed."))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length) if length > 0 else b""
        self.trap()
        if not self.authorized() or self.fault():
            return
        mockup = self.server.mockup
        path = self.path_only().rstrip("/")
        suffix = "/Actions/ComputerSystem.Reset"
        system = path[:-len(suffix)] if path.endswith(suffix) else None
        system_body = mockup.get(system) if system else None
        if system_body is None:
            self.reply(405, error_body("OperationNotAllowed", "POST is not allowed on " + path))
            return
        try:
            body = json.loads(raw.decode())
        except ValueError:
            self.reply(400, error_body("MalformedJSON", "The request body is not valid JSON."))
            return
        allowed = system_body.get("Actions", {}).get("#ComputerSystem.Reset", {}).get(
            "ResetType@Redfish.AllowableValues", [])
        if not isinstance(body, dict) or body.get("ResetType") not in allowed:
            self.reply(400, error_body("ActionParameterValueNotInList", "ResetType must be one of %s." % allowed))
            return
        with open(os.path.join(self.server.workdir, "resets.jsonl"), "a") as f:
            f.write(json.dumps({"path": path, "body": body}) + "\n")
        mockup.restart(system)
        self.reply(204)

    def do_PUT(self):
        self.trap()
        self.refuse()

    do_DELETE = do_PUT


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--mockup", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="secret")
    p.add_argument("--record", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--trap-port-file")
    p.add_argument("--trap-record")
    p.add_argument("--staged", type=json.loads,
                   help="JSON object: the settings staged at start, on top of the values in force")
    p.add_argument("--restart-changes", type=json.loads,
                   help="JSON object: attribute values the first restart also puts in force")
    a = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    mockup = Mockup(a.mockup, a.staged, a.restart_changes)
    open(a.record, "a").close()

    def listen(port_file, trap_record):
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.mockup = mockup
        server.user = a.user
        server.password = a.password
        server.record = a.record
        server.workdir = os.path.dirname(os.path.abspath(a.record))
        server.trap_record = trap_record
        server.socket = context.wrap_socket(server.socket, server_side=True)
        tmp = port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % server.server_address[1])
        os.rename(tmp, port_file)
        return server

    if a.trap_port_file:
        open(a.trap_record, "a").close()
        trap = listen(a.trap_port_file, a.trap_record)
        threading.Thread(target=trap.serve_forever, daemon=True).start()
    server = listen(a.port_file, None)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
