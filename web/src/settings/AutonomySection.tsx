// Autonomy rules: for each operation, whether an agent may do it on its own, and a note for it.
import { useEffect, useState, type FormEvent } from 'react';
import { useResource } from '../api/useResource';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { AUTONOMY_OPERATIONS, listAutonomyRules, saveAutonomyRule, type AutonomyRule } from './api';
import { settingsErrorText, type SettingsTexts } from './texts';

type Operation = (typeof AUTONOMY_OPERATIONS)[number];

/** One rule per operation in the fixed order; one the service did not send is not allowed. */
export function rulesByOperation(rules: readonly AutonomyRule[]): AutonomyRule[] {
  return AUTONOMY_OPERATIONS.map((operation) => {
    const rule = rules.find((candidate) => candidate.operation === operation);
    return { operation, allowed: rule?.allowed === true, note: typeof rule?.note === 'string' ? rule.note : '' };
  });
}

export function AutonomySection({ texts, locale }: { texts: SettingsTexts; locale: string }) {
  const [collapsed, setCollapsed] = useState(true);
  const rules = useResource(() => listAutonomyRules(), []);

  let body;
  if (rules.loading && rules.data === null && rules.error === null) {
    body = <LoadingSkeleton rows={3} />;
  } else if (rules.error !== null) {
    body = (
      <div className="settings-read-error">
        <p className="form-error" role="alert">
          {texts.errorGeneric}
        </p>
        <button type="button" className="btn btn-small" onClick={rules.reload}>
          {texts.tryAgain}
        </button>
      </div>
    );
  } else {
    body = (
      <div className="autonomy-rules">
        {rulesByOperation(rules.data?.rules ?? []).map((rule) => (
          <RuleForm key={rule.operation} rule={rule} texts={texts} locale={locale} onSaved={rules.reload} />
        ))}
      </div>
    );
  }

  return (
    <Section
      title={texts.autonomy}
      hint={texts.autonomyHint}
      collapsed={collapsed}
      onToggle={() => setCollapsed((value) => !value)}
      className="settings-autonomy"
    >
      {body}
    </Section>
  );
}

function RuleForm({
  rule,
  texts,
  locale,
  onSaved,
}: {
  rule: AutonomyRule;
  texts: SettingsTexts;
  locale: string;
  onSaved: () => void;
}) {
  const notify = useNotify();
  const [allowed, setAllowed] = useState(rule.allowed);
  const [note, setNote] = useState(rule.note);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Take the rule again whenever the one read changes.
  useEffect(() => {
    setAllowed(rule.allowed);
    setNote(rule.note);
  }, [rule.allowed, rule.note]);

  const label = texts[rule.operation as Operation];
  const changed = allowed !== rule.allowed || note !== rule.note;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving || !changed) return;
    setSaving(true);
    setError(null);
    try {
      await saveAutonomyRule(rule.operation, allowed, note);
      onSaved();
      notify(texts.ruleSaved);
    } catch (reason) {
      setError(settingsErrorText(reason, locale));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="autonomy-rule" aria-label={label} onSubmit={submit}>
      <h3 className="autonomy-rule-title">
        {label} <code>{rule.operation}</code>
      </h3>
      <label className="field-check">
        <input
          type="checkbox"
          checked={allowed}
          disabled={saving}
          onChange={(event) => setAllowed(event.target.checked)}
        />{' '}
        {texts.allowOnItsOwn}
      </label>
      <label className="field">
        <span className="field-label">
          {texts.guidance}: {label}
        </span>
        <input
          className="input"
          maxLength={2000}
          value={note}
          disabled={saving}
          onChange={(event) => setNote(event.target.value)}
        />
      </label>
      <div className="form-actions">
        <button type="submit" className="btn btn-small btn-primary" disabled={!changed || saving}>
          {saving ? texts.saving : texts.save}
        </button>
      </div>
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
