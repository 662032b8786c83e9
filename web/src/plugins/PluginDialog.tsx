// The plugin dialog: the chooser and the card chosen. Loaded when first opened.
import { useEffect, useRef } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { ModalDialog } from '../ui/ModalDialog';
import { ChatGptCard, ClaudeCard } from './AssistantCards';
import { GoogleCalendarCard, type GoogleReturn } from './GoogleCalendarCard';
import type { PluginCard } from './PluginsSection';
import type { WisprFlow } from './useWisprFlow';
import { WisprFlowCard } from './WisprFlowCard';
import './plugins.css';

const CHOICES: { id: PluginCard; name: string; description: string; logo: string; logoAlt: string }[] = [
  {
    id: 'google-calendar',
    name: 'Google Calendar',
    description: 'Agenda e preparação das reuniões por IA',
    logo: '/plugins/google-calendar.png',
    logoAlt: 'Google Calendar',
  },
  {
    id: 'chatgpt',
    name: 'ChatGPT',
    description: 'Capture, organize e revise seu GTD',
    logo: '/plugins/openai.svg',
    logoAlt: 'OpenAI',
  },
  {
    id: 'claude',
    name: 'Claude',
    description: 'Capture, organize e revise seu GTD',
    logo: '/plugins/claude.svg',
    logoAlt: 'Claude',
  },
  {
    id: 'wispr-flow',
    name: 'Wispr Flow',
    description: 'Reuniões, pessoas e sugestões na Inbox',
    logo: '/plugins/wispr-flow.png',
    logoAlt: 'Wispr Flow',
  },
];

export default function PluginDialog({
  card,
  onChoose,
  onClose,
  wispr,
  googleReturn,
}: {
  card: PluginCard | null;
  onChoose: (card: PluginCard | null) => void;
  onClose: () => void;
  wispr: WisprFlow;
  googleReturn: GoogleReturn;
}) {
  const { t } = useLocale();
  const title = useRef<HTMLHeadingElement>(null);
  const firstChoice = useRef<HTMLButtonElement>(null);
  const wisprLoading = card === 'wispr-flow' && (wispr.loading || (wispr.operation !== 'none' && !wispr.state));

  // The shown card's title, or the first choice, takes the focus once there is something to read.
  useEffect(() => {
    if (wisprLoading) return;
    if (card) title.current?.focus();
    else firstChoice.current?.focus();
  }, [card, wisprLoading]);

  return (
    <ModalDialog title="Plugins" className="modal-document" onClose={onClose}>
      <div className="plugin-flow">
        {card === null ? (
          <ul className="plugin-chooser">
            {CHOICES.map((choice, index) => (
              <li key={choice.id}>
                <button
                  type="button"
                  className="plugin-choice"
                  ref={index === 0 ? firstChoice : undefined}
                  aria-label={`${choice.name} · ${t(choice.description)}`}
                  onClick={() => onChoose(choice.id)}
                >
                  <img src={choice.logo} alt={choice.logoAlt} width={36} height={36} />
                  <span className="plugin-choice-text">
                    <span className="plugin-choice-name">{choice.name}</span>
                    <span className="plugin-choice-description">{t(choice.description)}</span>
                  </span>
                  <span className="plugin-choice-arrow" aria-hidden="true">
                    →
                  </span>
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <>
            <button type="button" className="btn btn-small btn-ghost plugin-back" onClick={() => onChoose(null)}>
              ← Plugins
            </button>
            {card === 'google-calendar' && <GoogleCalendarCard titleRef={title} returned={googleReturn} />}
            {card === 'wispr-flow' && <WisprFlowCard titleRef={title} flow={wispr} />}
            {card === 'chatgpt' && <ChatGptCard titleRef={title} />}
            {card === 'claude' && <ClaudeCard titleRef={title} />}
          </>
        )}
      </div>
    </ModalDialog>
  );
}
