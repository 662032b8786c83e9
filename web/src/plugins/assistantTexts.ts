// The ChatGPT and Claude cards carry their own texts in both languages.
import type { Locale } from '../i18n/translate';

const en = {
  chatgptIntro: 'Capture, organize and review your GTD with ChatGPT.',
  claudeIntro: 'Capture, organize and review your GTD with Claude.',
  openChatgpt: 'Open ChatGPT plugins',
  openClaude: 'Open Claude connectors',
  howTo: 'How to connect',
  chatgptSteps: [
    'Open ChatGPT plugins, select +, then Create custom MCP server.',
    'Name it Orvane and paste this server URL:',
    'Choose OAuth. If asked how to register the client, select dynamic registration.',
    'Select Create as a plugin. Sign in to Orvane, check your account and authorize access.',
    'Install the plugin, start a new conversation and select @Orvane. Try: “What do I have for today in Orvane?”',
  ],
  chatgptHint: 'The option to create a plugin depends on your ChatGPT account and workspace policies.',
  chatgptGuide: 'OpenAI connection guide',
  claudeSteps: [
    'Open Claude settings → Connectors and select Add custom connector.',
    'Name it Orvane and paste this server URL. Leave the OAuth client fields empty:',
    'Select Add, then Connect. Sign in to Orvane, check your account and authorize access.',
    'In a new conversation, turn Orvane on in the tools menu. Try: “What do I have for today in Orvane?”',
  ],
  claudeHint:
    'Custom connectors depend on your Claude plan; on Team and Enterprise an owner adds them for the organization.',
  claudeGuide: 'Anthropic connector guide',
  codeAdd: 'In the terminal, add the server:',
  codeAuthorize: 'In Claude Code, run /mcp, choose orvane and authorize access in Orvane.',
  copyUrl: 'Copy URL',
  copyCommand: 'Copy command',
  urlCopied: 'URL copied.',
  commandCopied: 'Command copied.',
  urlCopyFailed: 'Could not copy the URL.',
  commandCopyFailed: 'Could not copy the command.',
  authorized: 'Authorized connections',
  none: 'No authorized {0} connections yet.',
  accessAuthorized: 'Access authorized',
  readWrite: 'Read and write GTD',
  readOnly: 'Read GTD',
  disconnect: 'Disconnect',
  disconnecting: 'Disconnecting…',
  cancel: 'Cancel',
  confirm: 'Disconnect this connection? {0} will lose access to your Orvane account through it.',
  refresh: 'Refresh connections',
  tryAgain: 'Try again',
};

export type AssistantTexts = typeof en;

const pt: AssistantTexts = {
  chatgptIntro: 'Capture, organize e revise seu GTD com o ChatGPT.',
  claudeIntro: 'Capture, organize e revise seu GTD com o Claude.',
  openChatgpt: 'Abrir plugins do ChatGPT',
  openClaude: 'Abrir conectores do Claude',
  howTo: 'Como conectar',
  chatgptSteps: [
    'Abra os plugins do ChatGPT, selecione + e depois Criar servidor MCP personalizado (Create custom MCP server).',
    'Use o nome Orvane e cole esta URL do servidor:',
    'Escolha OAuth. Se houver uma opção de registro do cliente, selecione registro dinâmico.',
    'Selecione Criar como plugin (Create as a plugin). Entre no Orvane, confira sua conta e autorize o acesso.',
    'Instale o plugin, abra uma nova conversa e selecione @Orvane. Experimente: “O que tenho para hoje no Orvane?”',
  ],
  chatgptHint: 'A opção de criar um plugin depende da sua conta no ChatGPT e das políticas do workspace.',
  chatgptGuide: 'Guia de conexão da OpenAI',
  claudeSteps: [
    'Abra as configurações do Claude → Conectores (Connectors) e selecione Adicionar conector personalizado (Add custom connector).',
    'Use o nome Orvane e cole esta URL do servidor. Deixe os campos de cliente OAuth vazios:',
    'Selecione Adicionar (Add) e depois Conectar (Connect). Entre no Orvane, confira sua conta e autorize o acesso.',
    'Em uma nova conversa, ative o Orvane no menu de ferramentas. Experimente: “O que tenho para hoje no Orvane?”',
  ],
  claudeHint:
    'Conectores personalizados dependem do seu plano do Claude; em Team e Enterprise, um owner os adiciona para a organização.',
  claudeGuide: 'Guia de conectores da Anthropic',
  codeAdd: 'No terminal, adicione o servidor:',
  codeAuthorize: 'No Claude Code, rode /mcp, escolha orvane e autorize o acesso no Orvane.',
  copyUrl: 'Copiar URL',
  copyCommand: 'Copiar comando',
  urlCopied: 'URL copiada.',
  commandCopied: 'Comando copiado.',
  urlCopyFailed: 'Não foi possível copiar a URL.',
  commandCopyFailed: 'Não foi possível copiar o comando.',
  authorized: 'Conexões autorizadas',
  none: 'Nenhuma conexão do {0} autorizada ainda.',
  accessAuthorized: 'Acesso autorizado',
  readWrite: 'Leitura e escrita GTD',
  readOnly: 'Leitura GTD',
  disconnect: 'Desconectar',
  disconnecting: 'Desconectando…',
  cancel: 'Cancelar',
  confirm: 'Desconectar esta conexão? O {0} perderá o acesso à sua conta do Orvane por ela.',
  refresh: 'Atualizar conexões',
  tryAgain: 'Tentar novamente',
};

export function assistantTexts(locale: Locale): AssistantTexts {
  return locale === 'pt-BR' ? pt : en;
}

export const fill = (text: string, ...values: string[]) =>
  text.replace(/\{(\d+)\}/g, (whole, index: string) => values[Number(index)] ?? whole);
