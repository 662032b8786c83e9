// The consent page carries its own texts, in the signed-in account's language.
import type { Locale } from '../i18n/translate';

const en = {
  heading: 'Connect Orvane to {0}',
  intro: 'Authorize {0} to use your personal GTD space.',
  connectingAs: 'Connecting as',
  unavailable: 'This connection request is unavailable or expired. Start the connection again from {0}.',
  back: 'Back to Orvane',
  read: 'Read your captures, actions, projects, goals, people, meetings, notes and reviews.',
  write: 'Create and edit GTD items, select your daily focus and record reviews when you ask.',
  disconnectLater: 'You can disconnect {0} in config → user → Plugins → {1}. Your autonomy rules still apply.',
  returnTo: 'Return to',
  authorize: 'Authorize connection',
  wait: 'Please wait…',
  cancel: 'Cancel',
  preparing: 'Preparing your connection…',
};

export type ConsentTexts = typeof en;

const pt: ConsentTexts = {
  heading: 'Conectar Orvane ao {0}',
  intro: 'Autorize o {0} a usar seu espaço pessoal de GTD.',
  connectingAs: 'Conectando como',
  unavailable: 'Esta solicitação está indisponível ou expirou. Inicie a conexão novamente pelo {0}.',
  back: 'Voltar ao Orvane',
  read: 'Consultar suas capturas, ações, projetos, goals, pessoas, reuniões, notas e revisões.',
  write: 'Criar e editar itens de GTD, selecionar o foco do dia e registrar revisões quando você pedir.',
  disconnectLater:
    'Você pode desconectar o {0} em config → user → Plugins → {1}. Suas regras de autonomia continuam valendo.',
  returnTo: 'Retorno para',
  authorize: 'Autorizar conexão',
  wait: 'Aguarde…',
  cancel: 'Cancelar',
  preparing: 'Preparando sua conexão…',
};

export function consentTexts(locale: Locale): ConsentTexts {
  return locale === 'pt-BR' ? pt : en;
}

export type ConsentAssistant = 'ChatGPT' | 'Claude';

/** {0}: the registered client's name (or the page's assistant before preparing); {1}: its card. */
export function consentNames(page: ConsentAssistant, clientName: string | null): { assistant: string; card: string } {
  const assistant = clientName || page;
  return { assistant, card: assistant === 'ChatGPT' ? 'ChatGPT' : 'Claude' };
}

/** What the assistant may do: reading always, writing when the request asks for it. */
export function consentAbilities(text: ConsentTexts, scopes: readonly string[]): string[] {
  return scopes.includes('orvane:write') ? [text.read, text.write] : [text.read];
}

export const fill = (text: string, ...values: string[]) =>
  text.replace(/\{(\d+)\}/g, (whole, index: string) => values[Number(index)] ?? whole);
