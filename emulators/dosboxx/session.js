// One DOSBox-X session (the WebAssembly build of the npm package
// `emulators`) for the end-to-end tests, headless in Node.
//
//   node session.js JOB.json
//
// JOB.json: {"drives": [{"letter": "C", "dir": HOSTDIR, "writeBack": true},
// ...], "share": true|false, "cputype": "auto"|"8086"|"286"|...,
// "timeout": SECONDS}. Every file under each
// HOSTDIR goes into the emulator's drive; the autoexec mounts the drives,
// runs Y:\RUN.BAT (Y: being the caller's scratch drive, which holds the
// batch files) and prints a marker. When the marker comes, the files of
// every drive with writeBack replace those of its HOSTDIR, so that the
// host directory shows what the DOS programs left. Exit status 0 when the
// session ran to its end, 3 when the emulator itself broke down (its
// WebAssembly trapped: "null function or function signature mismatch",
// seen with cycles=max on a loaded machine), 1 for anything else; the
// reason goes to stderr.
'use strict';
const fs = require('fs');
const path = require('path');

require('emulators');
const emulators = global.emulators;
emulators.pathPrefix = path.join(__dirname, 'node_modules/emulators/dist/');

const kMarker = 'STAMP-SESSION-FINISHED';
// Set while the host directories are being replaced: a breakdown then is
// no longer one that left the host untouched.
let copyingBack = false;

// Host files under dir, as paths relative to it with '/' between parts.
function listFiles(dir, prefix = '') {
  const files = [];
  for (const entry of fs.readdirSync(path.join(dir, prefix),
                                     { withFileTypes: true })) {
    const relative = prefix === '' ? entry.name : prefix + '/' + entry.name;
    if (entry.isDirectory()) {
      files.push(...listFiles(dir, relative));
    } else if (entry.isFile()) {
      files.push(relative);
    }
  }
  return files;
}

function configuration(job) {
  const mounts = job.drives.map(
      (d) => `mount ${d.letter} ${d.letter.toLowerCase()}`);
  return [
    '[sdl]', 'autolock=false',
    '[dosbox]', 'machine=svga_s3', 'memsize=16',
    // A fixed speed: with cycles=max, which sets the speed from the
    // host's time as it goes, the emulator often trapped on a loaded
    // machine ("null function or function signature mismatch"), several
    // sessions in a row; at a fixed 30000 cycles a millisecond, under
    // the same load, it never did.
    '[cpu]', 'core=normal', 'cycles=fixed 30000',
    `cputype=${job.cputype ?? 'auto'}`,
    '[mixer]', 'nosound=true',
    '[dos]', `share=${job.share ? 'true' : 'false'}`,
    '[autoexec]', '@echo off', ...mounts,
    'call Y:\\RUN.BAT', `echo ${kMarker}`, ''
  ].join('\n');
}

// The files of the emulator's folder `name` (a drive), relative to it.
function emulatorFiles(tree, name) {
  const files = [];
  const walk = (node, prefix) => {
    for (const child of node.nodes ?? []) {
      const relative = prefix === '' ? child.name : prefix + '/' + child.name;
      if (child.nodes === null) {
        files.push(relative);
      } else {
        walk(child, relative);
      }
    }
  };
  const drive = (tree.nodes ?? []).find((n) => n.name === name);
  if (drive !== undefined) walk(drive, '');
  return files;
}

async function main() {
  const job = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const init = [{ dosboxConf: configuration(job),
                  jsdosConf: { version: '8' } }];
  for (const drive of job.drives) {
    const folder = drive.letter.toLowerCase();
    for (const file of listFiles(drive.dir)) {
      // The emulator keeps the buffer it is given: a copy of its own.
      init.push({ path: folder + '/' + file,
                  contents: new Uint8Array(
                      fs.readFileSync(path.join(drive.dir, file))) });
    }
  }
  process.stderr.write('session: starting DOSBox-X\n');
  const ci = await emulators.dosboxXNode(init);
  let finished = false;
  ci.events().onStdout((text) => {
    if (text.includes(kMarker)) finished = true;
  });
  const deadline = Date.now() + 1000 * (job.timeout ?? 60);
  while (!finished && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  if (!finished) {
    process.stderr.write(`DOSBox-X took longer than ${job.timeout} s\n`);
    await ci.exit();
    return 1;
  }
  process.stderr.write('session: finished, copying the drives back\n');
  const tree = await ci.fsTree();
  copyingBack = true;
  for (const drive of job.drives.filter((d) => d.writeBack)) {
    const folder = drive.letter.toLowerCase();
    fs.rmSync(drive.dir, { recursive: true, force: true });
    fs.mkdirSync(drive.dir, { recursive: true });
    for (const file of emulatorFiles(tree, folder)) {
      const bytes = await ci.fsReadFile(folder + '/' + file);
      const target = path.join(drive.dir, file);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, Buffer.from(bytes));
    }
  }
  process.stderr.write('session: drives copied back\n');
  await ci.exit();
  return 0;
}

process.on('uncaughtException', (error) => {
  process.stderr.write(`DOSBox-X broke down: ${error}\n`);
  process.exit(copyingBack ? 1 : 3);
});

main().then((status) => process.exit(status), (error) => {
  process.stderr.write(`DOSBox-X session failed: ${error}\n`);
  process.exit(1);
});
