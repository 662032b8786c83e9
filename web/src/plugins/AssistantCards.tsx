// The ChatGPT and Claude cards: how to connect, the MCP address and the Claude Code
// command for copying, and the connections the user has authorised.
import { useState, type ReactNode, type RefObject } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { copyText, openExternal } from '../platform/adapter';
import { ModalCommand } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { claudeCodeCommand, mcpServerAddress, OUTSIDE_PAGES } from './addresses';
import { assistantTexts, type AssistantTexts } from './assistantTexts';
import { ConnectionList } from './ConnectionList';

function CopyBox({ value, kind }: { value: string; kind: 'url' | 'command' }) {
  const { locale } = useLocale();
  const text = assistantTexts(locale);
  const notify = useNotify();
  const copy = () =>
    copyText(value).then(
      () => notify(kind === 'url' ? text.urlCopied : text.commandCopied),
      () => notify(kind === 'url' ? text.urlCopyFailed : text.commandCopyFailed, 'error'),
    );
  return (
    <div className="plugin-copy">
      <code>{value}</code>
      <button type="button" className="btn btn-small" onClick={() => void copy()}>
        {kind === 'url' ? text.copyUrl : text.copyCommand}
      </button>
    </div>
  );
}

function OpenButton({ url, label, primary }: { url: string; label: string; primary: boolean }) {
  const notify = useNotify();
  const open = () =>
    openExternal(url).catch((reason: unknown) =>
      notify(reason instanceof Error ? reason.message : String(reason), 'error'),
    );
  return (
    <ModalCommand primary={primary} className="btn btn-primary" onClick={() => void open()}>
      {label} ↗
    </ModalCommand>
  );
}

function Identity({
  logo,
  logoAlt,
  title,
  intro,
  titleRef,
}: {
  logo: string;
  logoAlt: string;
  title: string;
  intro: string;
  titleRef: RefObject<HTMLHeadingElement>;
}) {
  return (
    <div className="plugin-identity">
      <img src={logo} alt={logoAlt} width={36} height={36} />
      <div>
        <h3 className="plugin-title" tabIndex={-1} ref={titleRef}>
          {title}
        </h3>
        <p className="plugin-description">{intro}</p>
      </div>
    </div>
  );
}

const Heading = ({ children }: { children: ReactNode }) => (
  <h4 className="plugin-subtitle">
    <span aria-hidden="true">## </span>
    {children}
  </h4>
);

function Steps({ steps, boxAfter, box }: { steps: string[]; boxAfter: number; box: ReactNode }) {
  return (
    <ol className="plugin-steps">
      {steps.map((step, index) => (
        <li key={step}>
          {step}
          {index === boxAfter && box}
        </li>
      ))}
    </ol>
  );
}

function GuideHint({ hint, link, url }: { hint: string; link: string; url: string }) {
  return (
    <p className="plugin-hint">
      {hint}{' '}
      <a href={url} target="_blank" rel="noopener noreferrer">
        {link} ↗
      </a>
    </p>
  );
}

export function ChatGptCard({ titleRef }: { titleRef: RefObject<HTMLHeadingElement> }) {
  const { locale } = useLocale();
  const text: AssistantTexts = assistantTexts(locale);
  const [confirming, setConfirming] = useState(false);
  return (
    <div className="plugin-card" data-plugin="chatgpt">
      <Identity
        logo="/plugins/openai.svg"
        logoAlt="OpenAI"
        title="ChatGPT"
        intro={text.chatgptIntro}
        titleRef={titleRef}
      />
      <div className="plugin-actions">
        <OpenButton url={OUTSIDE_PAGES.chatgptPlugins} label={text.openChatgpt} primary={!confirming} />
      </div>
      <Heading>{text.howTo}</Heading>
      <Steps steps={text.chatgptSteps} boxAfter={1} box={<CopyBox value={mcpServerAddress()} kind="url" />} />
      <GuideHint hint={text.chatgptHint} link={text.chatgptGuide} url={OUTSIDE_PAGES.openaiGuide} />
      <ConnectionList names={['ChatGPT']} assistant="ChatGPT" onConfirming={setConfirming} />
    </div>
  );
}

export function ClaudeCard({ titleRef }: { titleRef: RefObject<HTMLHeadingElement> }) {
  const { locale } = useLocale();
  const text = assistantTexts(locale);
  const [confirming, setConfirming] = useState(false);
  const address = mcpServerAddress();
  return (
    <div className="plugin-card" data-plugin="claude">
      <Identity
        logo="/plugins/claude.svg"
        logoAlt="Claude"
        title="Claude"
        intro={text.claudeIntro}
        titleRef={titleRef}
      />
      <div className="plugin-actions">
        <OpenButton url={OUTSIDE_PAGES.claudeConnectors} label={text.openClaude} primary={!confirming} />
      </div>
      <Heading>{text.howTo}</Heading>
      <Steps steps={text.claudeSteps} boxAfter={1} box={<CopyBox value={address} kind="url" />} />
      <GuideHint hint={text.claudeHint} link={text.claudeGuide} url={OUTSIDE_PAGES.anthropicGuide} />
      <Heading>Claude Code</Heading>
      <ol className="plugin-steps">
        <li>
          {text.codeAdd}
          <CopyBox value={claudeCodeCommand(address)} kind="command" />
        </li>
        <li>{text.codeAuthorize}</li>
      </ol>
      <ConnectionList names={['Claude', 'Claude Code']} assistant="Claude" onConfirming={setConfirming} />
    </div>
  );
}
