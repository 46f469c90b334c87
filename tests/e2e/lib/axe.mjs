// Accessibility checks inside the page with axe-core (pinned in package.json). The script is
// injected through the DevTools protocol, which the page's content security policy does not see.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const source = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Runs axe on the whole document and answers the violations of the given impacts (serious and
// critical by default), each as {id, impact, help, targets}.
export async function axeCheck(page, { impacts = ['serious', 'critical'], exclude = [] } = {}) {
  const loaded = await page.evaluate(() => typeof window.axe === 'object');
  if (!loaded) {
    const session = await page.target().createCDPSession();
    try {
      await session.send('Runtime.evaluate', { expression: source });
    } finally {
      await session.detach();
    }
  }
  const violations = await page.evaluate(async (excluded) => {
    const result = await window.axe.run({ include: [document], exclude: excluded.map((s) => [s]) }, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      targets: v.nodes.map((n) => `${n.target.join(' ')} ${n.failureSummary ?? ''}`.trim()),
    }));
  }, exclude);
  return violations.filter((v) => impacts.includes(v.impact));
}

// A readable line per violation, for assertion messages.
export function describeViolations(violations) {
  return violations.map((v) => `${v.impact} ${v.id}: ${v.help}\n    ${v.targets.join('\n    ')}`).join('\n');
}
