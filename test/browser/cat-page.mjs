// An inline page of the cat's browser tests and benchmark, served on the development
// server's origin so that its modules load from the page directory, in headless Chromium.
import { startServer, openBrowser } from './harness.mjs';

/**
 * Starts the development server and a browser, serves `html` at `/name`, opens it and
 * waits until the page defines the function `window[ready]`; then runs `body` and closes
 * the browser and the server, whatever happens.
 * @template T
 * @param {string} name  page path, e.g. "__cat-strip.html"
 * @param {string} html  the page
 * @param {string} ready  name of the global function the page defines once its modules ran
 * @param {(opened: {page: import('playwright-core').Page, errors: string[]}) => Promise<T>} body
 *   `errors` gathers the page's uncaught errors and console errors as they come
 * @returns {Promise<T>}  what `body` returns
 */
export async function withCatPage(name, html, ready, body) {
  const server = await startServer();
  const context = await openBrowser();
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.route(`**/${name}`, (route) => route.fulfill({ contentType: 'text/html', body: html }));
    await page.goto(`${server.url}${name}`);
    await page.waitForFunction((fn) => typeof window[fn] === 'function', ready);
    return await body({ page, errors });
  } finally {
    await context.dispose();
    await server.close();
  }
}
