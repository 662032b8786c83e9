// Addresses the plugin cards show or open. The outside pages are settings of the build
// (VITE_… variables) with these defaults.
import { serviceOrigin } from '../platform/capabilities';

const env = import.meta.env as Record<string, string | undefined>;
const setting = (name: string, fallback: string) => env[name] || fallback;

export const OUTSIDE_PAGES = {
  chatgptPlugins: setting('VITE_CHATGPT_PLUGINS_URL', 'https://chatgpt.com/#settings/Connectors'),
  openaiGuide: setting(
    'VITE_OPENAI_CONNECT_GUIDE_URL',
    'https://help.openai.com/en/articles/11487775-connectors-in-chatgpt',
  ),
  claudeConnectors: setting('VITE_CLAUDE_CONNECTORS_URL', 'https://claude.ai/settings/connectors'),
  anthropicGuide: setting(
    'VITE_ANTHROPIC_CONNECTOR_GUIDE_URL',
    'https://support.anthropic.com/en/articles/11175166-getting-started-with-custom-connectors-using-remote-mcp',
  ),
};

/** The service's MCP endpoint: a build setting, else `/mcp` on the service's own origin. */
export function mcpServerAddress(): string {
  const configured = env.VITE_ORVANE_MCP_URL;
  if (configured) return configured;
  return `${serviceOrigin()}/mcp`;
}

export const claudeCodeCommand = (address: string) => `claude mcp add --transport http orvane ${address}`;
