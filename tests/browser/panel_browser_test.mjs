// The pilot's panel in a real browser: Debian's chromium, headless, driven by puppeteer-core,
// against simhost flying with the built-in scenery module's options window.
//
//   node panel_browser_test.mjs STAGE_FOLDER WINE_RUN [SHOTS_FOLDER]
//
// The page must show the window's title and items; tapping F2 switches the windsock off (the
// module says so in the log); Cycle hides the window and shows it again; the page follows
// every change. How long the page took to follow is printed, not judged. With SHOTS_FOLDER,
// the page is saved at phone and tablet size there. Exit 77: chromium cannot start here.
import { spawn } from "node:child_process";
import { cpSync, mkdtempSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const [stage, wineRun, shots] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const WAIT_MS = 60000;       // Wine's start-up on a loaded machine, the flight to the airport
const FOLLOW_MS = 15000;     // a hang guard for the page following a change
const PORT = 20000 + (process.pid % 20000);
const SKIP = 77;

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

// A core folder of its own: the stage's core and modules, and settings that start the panel.
function makeCoreFolder() {
  const folder = mkdtempSync(join(tmpdir(), "klcx-panel-"));
  for (const name of ["KLCX_AP.dll", "KoltMB.dll", "bin", "Microsoft.FlightSimulator.SimConnect"]) {
    if (existsSync(join(stage, name))) {
      cpSync(join(stage, name), join(folder, name), { recursive: true });
    }
  }
  writeFileSync(join(folder, "KoltCore.CFG"), `[Net]\r\nStartHTTP=1\r\nHttpPort=${PORT}\r\n`);
  return folder;
}

// simhost's output, line by line, with a wait for a line that matches.
function startSimhost(coreFolder) {
  const child = spawn(wineRun, [join(stage, "sim", "simhost.exe"), "--core-folder", coreFolder,
                                "--frames", "20000", "--frame-ms", "30", "--fly"],
                      { stdio: ["ignore", "pipe", "pipe"], detached: true });
  const lines = [];
  const waiters = [];
  let rest = "";
  const take = (chunk) => {
    rest += chunk.toString();
    let end;
    while ((end = rest.indexOf("\n")) >= 0) {
      const line = rest.slice(0, end).replace(/\r$/, "");
      rest = rest.slice(end + 1);
      lines.push(line);
      for (const waiter of [...waiters]) {
        if (waiter.pattern.test(line)) {
          waiters.splice(waiters.indexOf(waiter), 1);
          waiter.resolve(line);
        }
      }
    }
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return {
    lines,
    waitFor(pattern, ms = WAIT_MS, from = 0) {
      const seen = lines.slice(from).find((line) => pattern.test(line));
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const waiter = { pattern, resolve };
        waiters.push(waiter);
        setTimeout(() => reject(new Error(`simhost never printed ${pattern}`)), ms);
      });
    },
    async stop() {
      try { process.kill(-child.pid, "SIGTERM"); } catch { /* already gone */ }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    },
  };
}

async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "klcx-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  try {
    const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args,
                                             timeout: WAIT_MS });
    return { browser, profile };
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    console.log(`SKIP: chromium cannot start here: ${error.message.split("\n")[0]}`);
    process.exit(SKIP);
  }
}

// Time until the page's state satisfies check; the check runs in the page.
async function follow(page, what, check, arg) {
  const start = Date.now();
  await page.waitForFunction(check, { timeout: FOLLOW_MS, polling: "mutation" }, arg);
  const ms = Date.now() - start;
  console.log(`page followed "${what}" in ${ms} ms`);
  return ms;
}

const itemTexts = () => [...document.querySelectorAll("#items button")]
  .map((b) => (b.disabled ? "-" : "") + b.querySelector(".text").textContent);

async function main() {
  if (!existsSync(CHROMIUM)) {
    console.log(`SKIP: no chromium at ${CHROMIUM}`);
    process.exit(SKIP);
  }
  const { browser, profile } = await launchBrowser();
  const coreFolder = makeCoreFolder();
  const host = startSimhost(coreFolder);
  try {
    await host.waitFor(/KoltNET: pilot panel listening/);
    await host.waitFor(/options window shown/);
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
                             hasTouch: true });
    const answer = await page.goto(`http://127.0.0.1:${PORT}/`, { waitUntil: "load" });
    if (answer.status() !== 200) fail(`GET / answered ${answer.status()}`);
    await follow(page, "options window", () =>
      document.querySelector("#title").textContent === "Tarvenn Scenaris" &&
      document.querySelector("#conn").textContent === "live");
    const seen = {
      title: await page.$eval("#title", (e) => e.textContent),
      heading: await page.$eval("#heading", (e) => e.textContent),
      items: await page.evaluate(itemTexts),
      parts: await page.$$eval("#parts li", (list) => list.map((e) => e.textContent)),
    };
    console.log(`browser saw: ${JSON.stringify(seen)}`);
    if (seen.heading !== "Airport options") fail(`heading ${seen.heading}`);
    if (seen.items[0] !== "Windsock on" || seen.items[1] !== "Windsock off" ||
        seen.items[2] !== "-") fail(`items ${seen.items}`);
    if (shots) {
      await page.screenshot({ path: join(shots, "panel-phone.png") });
      console.log(`saved ${join(shots, "panel-phone.png")}`);
    }

    // F2 from the page: the module switches the windsock off and rewrites its part 1.
    const before = host.lines.length;
    await page.tap('#items button[data-item="2"]');
    await host.waitFor(/pilot switched the windsock off/, WAIT_MS, before);
    console.log("simhost: Tarvenn Scenaris: pilot switched the windsock off");
    await follow(page, "windsock off", () =>
      [...document.querySelectorAll("#parts li")].some((e) => e.textContent === "Windsock: off"));

    // Cycle: the only window goes off screen, then comes back.
    await page.tap("#cycle");
    await follow(page, "cycle: window hidden", () => document.body.classList.contains("empty") &&
      getComputedStyle(document.querySelector("#state")).display !== "none");
    await page.tap("#cycle");
    await follow(page, "cycle: window shown", () => !document.body.classList.contains("empty") &&
      document.querySelector("#title").textContent === "Tarvenn Scenaris");
    if (shots) {
      await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1, hasTouch: true });
      await page.screenshot({ path: join(shots, "panel-tablet.png") });
      console.log(`saved ${join(shots, "panel-tablet.png")}`);
    }
  } catch (error) {
    fail(error.message);
    console.error(host.lines.slice(-40).join("\n"));
  } finally {
    await browser.close();
    await host.stop();
    rmSync(profile, { recursive: true, force: true });
    rmSync(coreFolder, { recursive: true, force: true });
  }
  if (!process.exitCode) console.log("1 passed, 0 failed");
}

main();
